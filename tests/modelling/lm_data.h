// PlantGrowth and mtcars (four of its columns) of R's datasets package, as
// CSV text for the fit tests.
#pragma once

namespace zav_test {

// R: write.csv(PlantGrowth, row.names = FALSE, quote = FALSE)
inline const char* const kPlantGrowth =
    "weight,group\n"
    "4.17,ctrl\n"
    "5.58,ctrl\n"
    "5.18,ctrl\n"
    "6.11,ctrl\n"
    "4.5,ctrl\n"
    "4.61,ctrl\n"
    "5.17,ctrl\n"
    "4.53,ctrl\n"
    "5.33,ctrl\n"
    "5.14,ctrl\n"
    "4.81,trt1\n"
    "4.17,trt1\n"
    "4.41,trt1\n"
    "3.59,trt1\n"
    "5.87,trt1\n"
    "3.83,trt1\n"
    "6.03,trt1\n"
    "4.89,trt1\n"
    "4.32,trt1\n"
    "4.69,trt1\n"
    "6.31,trt2\n"
    "5.12,trt2\n"
    "5.54,trt2\n"
    "5.5,trt2\n"
    "5.37,trt2\n"
    "5.29,trt2\n"
    "4.92,trt2\n"
    "6.15,trt2\n"
    "5.8,trt2\n"
    "5.26,trt2\n";

// R: write.csv(mtcars[c("mpg", "wt", "cyl", "qsec")], row.names = FALSE, quote = FALSE)
inline const char* const kMtcars =
    "mpg,wt,cyl,qsec\n"
    "21,2.62,6,16.46\n"
    "21,2.875,6,17.02\n"
    "22.8,2.32,4,18.61\n"
    "21.4,3.215,6,19.44\n"
    "18.7,3.44,8,17.02\n"
    "18.1,3.46,6,20.22\n"
    "14.3,3.57,8,15.84\n"
    "24.4,3.19,4,20\n"
    "22.8,3.15,4,22.9\n"
    "19.2,3.44,6,18.3\n"
    "17.8,3.44,6,18.9\n"
    "16.4,4.07,8,17.4\n"
    "17.3,3.73,8,17.6\n"
    "15.2,3.78,8,18\n"
    "10.4,5.25,8,17.98\n"
    "10.4,5.424,8,17.82\n"
    "14.7,5.345,8,17.42\n"
    "32.4,2.2,4,19.47\n"
    "30.4,1.615,4,18.52\n"
    "33.9,1.835,4,19.9\n"
    "21.5,2.465,4,20.01\n"
    "15.5,3.52,8,16.87\n"
    "15.2,3.435,8,17.3\n"
    "13.3,3.84,8,15.41\n"
    "19.2,3.845,8,17.05\n"
    "27.3,1.935,4,18.9\n"
    "26,2.14,4,16.7\n"
    "30.4,1.513,4,16.9\n"
    "15.8,3.17,8,14.5\n"
    "19.7,2.77,6,15.5\n"
    "15,3.57,8,14.6\n"
    "21.4,2.78,4,18.6\n";

}  // namespace zav_test
