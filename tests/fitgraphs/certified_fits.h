// Data sets of the fit accuracy tests, with their exact least-squares
// solutions or the certified and reference values of their sources.
//
// Longley: the NIST StRD "Longley" problem (employment on six economic
// series, 16 observations): the data of R's datasets::longley on the
// StRD's scale (Employed, GNP and Population times 1000, Unemployed and
// Armed.Forces times 10), written here by
//   Rscript -e 'd <- data.frame(y = longley$Employed * 1000, x1 = longley$GNP.deflator,
//     x2 = longley$GNP * 1000, x3 = longley$Unemployed * 10, x4 = longley$Armed.Forces * 10,
//     x5 = longley$Population * 1000, x6 = longley$Year); write.csv(round(d, 1), ...)'
// Its exact solution below agrees with the StRD's certified values to
// their 15 digits (b0 -3482258.63459582, residual SD 304.854073561965,
// R-square 0.995479004577296).
//
// Deflection and Calibration: data sets made for these tests in the shape
// of the StRD's Pontius (a quadratic in a regressor up to 3e6 with R-square
// 1 - 3.6e-8) and Norris (a straight line with R-square 1 - 3.5e-6)
// problems, whose fits lose digits when the error sum of squares is taken
// as y'y - b'X'y.
//
// Every reference value of these three is the exact rational
// least-squares solution of the data as written, from
// tests/fitgraphs/data/exact_least_squares.py run on the CSV text saved as
// the file named beside each, rounded to 17 digits.
#pragma once

namespace fit_accuracy {

// exact_least_squares.py longley.csv y x1 x2 x3 x4 x5 x6
inline constexpr const char* kLongley =
    "y,x1,x2,x3,x4,x5,x6\n60323,83,234289,2356,1590,107608,1947\n61122,88.5,259426,2325,1456,108632,1948\n"
    "60171,88.2,258054,3682,1616,109773,1949\n61187,89.5,284599,3351,1650,110929,1950\n"
    "63221,96.2,328975,2099,3099,112075,1951\n63639,98.1,346999,1932,3594,113270,1952\n"
    "64989,99,365385,1870,3547,115094,1953\n63761,100,363112,3578,3350,116219,1954\n"
    "66019,101.2,397469,2904,3048,117388,1955\n67857,104.6,419180,2822,2857,118734,1956\n"
    "68169,108.4,442769,2936,2798,120445,1957\n66513,110.8,444546,4681,2637,121950,1958\n"
    "68655,112.6,482704,3813,2552,123366,1959\n69564,114.2,502601,3931,2514,125368,1960\n"
    "69331,115.7,518173,4806,2572,127852,1961\n70551,116.9,554894,4007,2827,130081,1962\n";
inline constexpr double kLongleyResiduals[] = {
    267.34002975972049, -94.013942398840342, 46.287167757526881, -410.11462193090938, 309.7145907602299,
    -249.31121532972352, -164.04895639560365, -13.180356866370245, 14.304772600050486, 455.39409455185694,
    -17.268927114831222, -39.055042522694301, -155.54997359531927, -85.671308042127464, 341.93151396077286,
    -206.75782519373811};
inline constexpr double kLongleyEstimates[] = {
    -3482258.6345958184, 15.061872271373295, -0.035819179292591014, -2.0202298038168252, -1.033226867173592,
    -0.051104105653580714, 1829.1514646135518};
inline constexpr double kLongleySse = 836424.05550591461;
inline constexpr double kLongleyRootMse = 304.85407356196481;
inline constexpr double kLongleyRsquare = 0.99547900457729566;

// exact_least_squares.py deflection.csv y x x^2
inline constexpr const char* kDeflection =
    "y,x\n0.11045,150000\n0.21993,300000\n0.32939,450000\n0.43885,600000\n0.54814,750000\n0.65681,900000\n"
    "0.76604,1050000\n0.87478,1200000\n0.98309,1350000\n1.09158,1500000\n1.19990,1650000\n1.30825,1800000\n"
    "1.41633,1950000\n1.52417,2100000\n1.63161,2250000\n1.73921,2400000\n1.84684,2550000\n1.95428,2700000\n"
    "2.06140,2850000\n2.16829,3000000\n0.11021,150000\n0.22003,300000\n0.32932,450000\n0.43893,600000\n"
    "0.54796,750000\n0.65695,900000\n0.76604,1050000\n0.87462,1200000\n0.98332,1350000\n1.09163,1500000\n"
    "1.19994,1650000\n1.30810,1800000\n1.41630,1950000\n1.52391,2100000\n1.63194,2250000\n1.73950,2400000\n"
    "1.84692,2550000\n1.95403,2700000\n2.06129,2850000\n2.16857,3000000\n";
inline constexpr double kDeflectionResiduals[] = {
    7.0866883116883111e-05, -5.9147470950102532e-05, -6.5249202551834136e-05, 7.2561688311688312e-05,
    0.00018428520164046481, -0.00018007866256550468, 0.0001594700956937799, 0.00015293147641831854,
    -0.00013969452039188881, -0.00010840789473684211, -0.00010320864661654135, 7.5903223969013442e-05,
    0.00012892771701982229, 8.5864832535885165e-05, -0.00021328542948279789, -0.00020852306903622694,
    -2.9848086124401914e-05, 0.00010273951925267714, 5.9239747095010252e-05, -7.0347402597402596e-05,
    -0.0001691331168831169, 4.0852529049897472e-05, -0.00013524920255183413, 0.0001525616883116883,
    4.2852016404647984e-06, -4.007866256550467e-05, 0.0001594700956937799, -7.0685235816814762e-06,
    9.0305479608111184e-05, -5.8407894736842103e-05, -6.3208646616541353e-05, -7.4096776030986559e-05,
    9.8927717019822283e-05, -0.00017413516746411483, 0.00011671457051720209, 8.1476930963773076e-05,
    5.0151913875598089e-05, -0.00014726048074732286, -5.0760252904989745e-05, 0.00020965259740259739};
inline constexpr double kDeflectionEstimates[] = {
    0.00062520614035087719, 7.3217255525176575e-07, -3.1980582770056454e-15};
inline constexpr double kDeflectionSse = 5.6490568067897012e-07;
inline constexpr double kDeflectionRootMse = 0.00012356262015444485;
inline constexpr double kDeflectionRsquare = 0.99999996379707878;

// exact_least_squares.py calibration.csv y x
inline constexpr const char* kCalibration =
    "y,x\n9.0,9.0\n31.4,31.8\n56.9,57.3\n78.8,79.6\n109.7,110.0\n152.7,152.2\n180.4,179.7\n187.8,187.7\n"
    "235.0,234.3\n250.6,249.8\n291.8,292.0\n315.1,315.5\n332.9,332.8\n356.8,357.1\n386.9,386.6\n420.6,419.1\n"
    "445.3,444.5\n463.7,463.7\n512.6,511.3\n539.4,539.1\n550.5,549.1\n577.5,577.1\n607.7,606.1\n632.5,631.8\n"
    "657.6,657.3\n705.6,703.8\n722.0,721.2\n761.8,760.8\n782.8,781.8\n805.3,803.1\n826.0,825.3\n862.6,860.6\n"
    "898.6,897.7\n933.5,931.9\n958.1,955.7\n987.6,985.2\n";
inline constexpr double kCalibrationResiduals[] = {
    0.35837565700358825, -0.092300058331211993, -0.14897684521881757, -0.598541251006802, -0.16610887145320241,
    0.54009660279554439, 0.67897457772067571, 0.061193624971622951, 0.55761957520839078, 0.62316897925710113,
    -0.470625546494152, -0.72285709519449437, -0.26130840551432089, -0.71531804948956856, -0.1808853127517005,
    0.94687956670527273, 0.19042504172703037, -0.65224924487069613, 0.54195408627244013, -0.51983472453051816,
    0.55793908453316599, -0.50429425008851858, 0.63124979619616528, -0.32587151451016666, -0.78254830139777221,
    0.61409991074835879, -0.42457366148083087, -0.31258937758864191, -0.35926437855490528, 0.79339383475074177,
    -0.75594830912787947, 0.46559323686692533, -0.71686593150680666, -0.09287950450900713, 0.65422216106256104,
    0.58865489780042901};
inline constexpr double kCalibrationEstimates[] = {
    -0.37837922884627262, 1.0022226190936316};
inline constexpr double kCalibrationSse = 10.461208169257363;
inline constexpr double kCalibrationRootMse = 0.55469143964320544;
inline constexpr double kCalibrationRsquare = 0.99999652984019871;

// Norris: the NIST Statistical Reference Datasets problem "Norris"
// (calibration of ozone monitors, 36 observations, y = B0 + B1 x), data
// and certified values copied from the NIST file as SciPy's tests ship it
// (scipy/stats/tests/data/nist_linregress/Norris.dat).
inline constexpr const char* kNorris =
    "y,x\n0.1,0.2\n338.8,337.4\n118.1,118.2\n888.0,884.6\n9.2,10.1\n228.1,226.5\n668.5,666.3\n998.5,996.3\n"
    "449.1,448.6\n778.9,777.0\n559.2,558.2\n0.3,0.4\n0.1,0.6\n778.1,775.5\n668.8,666.9\n339.3,338.0\n"
    "448.9,447.5\n10.8,11.6\n557.7,556.0\n228.3,228.1\n998.0,995.8\n888.8,887.6\n119.6,120.2\n0.3,0.3\n0.6,0.3\n"
    "557.6,556.8\n339.3,339.1\n888.0,887.2\n998.5,999.0\n778.9,779.0\n10.2,11.1\n117.6,118.3\n228.9,229.2\n"
    "668.4,669.1\n449.2,448.9\n0.2,0.5\n";
// The certified values: B0 and B1 with their standard deviations, the
// residual standard deviation, R-square and the analysis of variance.
inline constexpr double kNorrisEstimates[] = {-0.262323073774029, 1.00211681802045};
inline constexpr double kNorrisEstimateSds[] = {0.232818234301152, 0.429796848199937E-03};
inline constexpr double kNorrisResidualSd = 0.884796396144373;
inline constexpr double kNorrisRsquare = 0.999993745883712;
inline constexpr double kNorrisRegressionSs = 4255954.13232369;
inline constexpr double kNorrisResidualSs = 26.6173985294224;
inline constexpr int kNorrisResidualDf = 34;

// Executions: statsmodels' data set cpunish (executions in 17 US states in
// 1997; statsmodels/datasets/cpunish/cpunish.csv) with LN_VC100k96 =
// log(VC100k96) and the frequencies fweight of statsmodels' weighted fit
// tests (1 1 1 2 2 2 3 3 3 1 1 1 2 2 2 3 3, 33 in all), for the fit
//   executions = income perpoverty perblack LN_VC100k96 south degree
// with fweight as FREQ. The reference values are those another package's
// frequency-weighted regression gives, as statsmodels' tests record them
// (statsmodels/genmod/tests/results/results_glm_poisson_weights.py,
// results_wls_fweight_clu1; its standard errors are clustered and not
// used here). That package held the decimal columns (perpoverty, perblack,
// LN_VC100k96, degree) in single precision, and its values are the fit of
// those data: they are written here as their single-precision values, to
// 17 digits, by
//   Rscript -e 'd <- read.csv("cpunish.csv"); fl <- function(x) readBin(writeBin(x, raw(), size = 4),
//     "numeric", size = 4, n = length(x)); d$LN_VC100k96 <- fl(log(d$VC100k96));
//     for (v in c("PERPOVERTY", "PERBLACK", "DEGREE")) d[[v]] <- fl(d[[v]]); sprintf("%.17g", ...)'
// R's lm on the 33 replicated rows of these data agrees with every
// reference value to 1e-14 relative (the estimate of income, recorded to
// 12 digits, to 2.3e-12); on the columns in double precision it would
// differ from them by up to 4.5e-7.
inline constexpr const char* kExecutions =
    "executions,income,perpoverty,perblack,LN_VC100k96,south,degree,fweight\n"
    "37,34453,16.700000762939453,12.199999809265137,6.4676985740661621,1,0.15999999642372131,1\n"
    "9,41534,12.5,20,5.8607864379882812,1,0.27000001072883606,1\n"
    "6,35802,10.600000381469727,11.199999809265137,6.3818159103393555,0,0.20999999344348907,1\n"
    "4,26954,18.399999618530273,16.100000381469727,6.2614917755126953,1,0.15999999642372131,2\n"
    "3,31468,14.800000190734863,25.899999618530273,6.3368258476257324,1,0.18999999761581421,2\n"
    "2,32552,18.799999237060547,3.5,6.4488892555236816,0,0.25,2\n"
    "2,40873,11.600000381469727,15.300000190734863,6.7867169380187988,0,0.25,3\n"
    "2,34861,13.100000381469727,30.100000381469727,6.9047508239746094,1,0.20999999344348907,3\n"
    "1,42562,9.3999996185302734,4.3000001907348633,6.0038871765136719,0,0.31000000238418579,3\n"
    "1,31900,14.300000190734863,15.399999618530273,6.9574975967407227,1,0.23999999463558197,1\n"
    "1,37421,8.1999998092651367,8.1999998092651367,6.2859978675842285,0,0.18999999761581421,1\n"
    "1,33305,16.399999618530273,7.1999998092651367,5.7714409828186035,0,0.15999999642372131,1\n"
    "1,32108,18.399999618530273,32.099998474121094,6.834108829498291,1,0.18000000715255737,2\n"
    "1,45844,9.3000001907348633,27.399999618530273,6.8362593650817871,0,0.28999999165534973,2\n"
    "1,34743,10,4,6.0753459930419922,0,0.23999999463558197,2\n"
    "1,29709,15.199999809265137,7.6999998092651367,6.3919172286987305,0,0.20999999344348907,3\n"
    "1,36777,11.699999809265137,1.7999999523162842,6.1377272605895996,0,0.25,3\n";
inline constexpr const char* kExecutionsModel = "executions = income perpoverty perblack LN_VC100k96 south degree";
// The reference's estimates (the intercept first, then the model's order),
// error SS, root MSE, R-square and adjusted R-square; its N 33 and model df
// 6 leave 26 error df.
inline constexpr double kExecutionsEstimates[] = {
    -68.484290889814, .00177624355887, .70240571372091, -.76566360596606, 5.7915855647065, 13.018291494864,
    -140.99921608421};
inline constexpr double kExecutionsSse = 518.9021109886529;
inline constexpr double kExecutionsRootMse = 4.467412394167744;
inline constexpr double kExecutionsRsquare = .5955460895029162;
inline constexpr double kExecutionsAdjRsquare = .5022105716958969;

}  // namespace fit_accuracy
