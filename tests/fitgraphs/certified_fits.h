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
// their 15 digits (b0 -3482258.63459582, its SD 890420.383607373, residual
// SD 304.854073561965, R-square 0.995479004577296, regression SS
// 184172401.944494).
//
// Longley's reference values, and those said to be exact below, are the
// exact rational least-squares solution of the data as written, from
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
inline constexpr double kLongleyEstimateSds[] = {
    890420.38360737253, 84.914925774766942, 0.033491007772243189, 0.48839968165169945, 0.21427416316167527,
    0.22607320006937037, 455.478499142212};
inline constexpr double kLongleySse = 836424.05550591461;
inline constexpr double kLongleyRegressionSs = 184172401.9444941;
inline constexpr double kLongleyRootMse = 304.85407356196481;
inline constexpr double kLongleyRsquare = 0.99547900457729566;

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
// The residuals, those of the exact solution: exact_least_squares.py norris.csv y x
inline constexpr double kNorrisResiduals[] = {
    0.16189971016993862, 0.94810867367271534, -0.087884816243680455, 1.7897858528800681, -0.65905678823255998,
    1.3828637921411082, 1.0518872267452635, 0.35333727999531184, -0.18728149020181387, 0.51755547188096152,
    0.080715254756384011, 0.16147634656584772, -0.23894701703824314, 1.2207306989116431, 0.75061713593299084,
    0.84683858286044267, 0.71504700962068601, -0.56223201526324151, 0.7853722544013837, -0.020523116691618905,
    0.35439568900553903, -0.41656460118129501, -0.59211845228458926, 0.26168802836789318, 0.56168802836789322,
    -0.11632120001497984, -0.2554899169620572, -0.81571787397311324, -2.352378128659915, -1.4866781641599474,
    -0.66117360625301436, -0.68809649804572592, -0.52285161651411871, -1.8540398637120088, -0.3879165356079502,
    -0.038735335236197703};

// Pontius, Wampler3, Wampler4, Wampler5 and Filip: the NIST StRD problems of
// those names, their data typed in from the StRD's pages and their
// certified values copied from them (15 digits). The exact rational
// least-squares solution of each data set as written here
// (exact_least_squares.py, on the CSV text saved as the file named beside
// each) reproduces every certified value to all its digits, which confirms
// the transcription; the values the StRD pages do not give here (the
// standard deviations of Wampler3-5 and Filip, the error and regression
// sums of squares, the residuals) are that exact solution's, rounded to 17
// digits.

// Pontius: deflection of a load cell against its load (40 observations),
// y = B0 + B1 x + B2 x^2, x up to 3e6; R-square is 1 - 1e-7.
// exact_least_squares.py pontius.csv y x x^2
inline constexpr const char* kPontius =
    "y,x\n.11019,150000\n.21956,300000\n.32949,450000\n.43899,600000\n.54803,750000\n.65694,900000\n"
    ".76562,1050000\n.87487,1200000\n.98292,1350000\n1.09146,1500000\n1.20001,1650000\n1.30822,1800000\n"
    "1.41599,1950000\n1.52399,2100000\n1.63194,2250000\n1.73947,2400000\n1.84646,2550000\n1.95392,2700000\n"
    "2.06128,2850000\n2.16844,3000000\n.11052,150000\n.22018,300000\n.32939,450000\n.43886,600000\n"
    ".54798,750000\n.65739,900000\n.76596,1050000\n.87474,1200000\n.98300,1350000\n1.09150,1500000\n"
    "1.20004,1650000\n1.30818,1800000\n1.41613,1950000\n1.52408,2100000\n1.63159,2250000\n1.73965,2400000\n"
    "1.84696,2550000\n1.95445,2700000\n2.06177,2850000\n2.16829,3000000\n";
inline constexpr double kPontiusEstimates[] = {0.673565789473684E-03, 0.732059160401003E-06,
                                               -0.316081871345029E-14};
inline constexpr double kPontiusEstimateSds[] = {0.107938612033077E-03, 0.157817399981659E-09,
                                                 0.486652849992036E-16};
inline constexpr double kPontiusResidualSd = 0.205177424076185E-03;
inline constexpr double kPontiusRsquare = 0.999999900178537;
inline constexpr double kPontiusRegressionSs = 15.6040343244198;
inline constexpr double kPontiusResidualSs = 0.155761768796992E-05;
inline constexpr int kPontiusResidualDf = 37;
inline constexpr double kPontiusResiduals[] = {
    -0.00022132142857142858, -0.00044684022556390978, 2.9877819548872182e-05, 0.00021883270676691728,
    9.0024436090225567e-05, -2.6546992481203009e-05, -0.00023088157894736843, 0.00027702067669172934,
    -0.00027284022556390978, -0.00019046428571428572, 4.4148496240601506e-05, 8.0998120300751876e-05,
    -0.00017991541353383459, -6.8592105263157901e-05, 0.00013496804511278196, 6.0765037593984964e-05,
    -0.00041120112781954887, -0.00027093045112781957, -8.8422932330827072e-05, 3.632142857142857e-05,
    0.00010867857142857143, 0.00017315977443609022, -7.0122180451127826e-05, 8.8832706766917295e-05,
    4.0024436090225564e-05, 0.00042345300751879701, 0.00010911842105263158, 0.00014702067669172933,
    -0.00019284022556390978, -0.0001504642857142857, 7.4148496240601503e-05, 4.099812030075188e-05,
    -3.991541353383459e-05, 2.1407894736842105e-05, -0.00021503195488721804, 0.00024076503759398496,
    8.8798872180451124e-05, 0.00025906954887218046, 0.00040157706766917291, -0.00011367857142857143};

// Wampler3, Wampler4, Wampler5: x = 0, ..., 20 and y Wampler1's
// 1 + x + ... + x^5 plus e, 100 e and 10000 e for one perturbation e, for
// y = B0 + B1 x + ... + B5 x^5. Every certified estimate is 1, and the
// residuals, standard deviations and residual SD grow with e's factor.
// exact_least_squares.py wampler3.csv y x x^2 x^3 x^4 x^5 (the same for 4, 5)
inline constexpr const char* kWampler3 =
    "y,x\n760,0\n-2042,1\n2111,2\n-1684,3\n3888,4\n1858,5\n11379,6\n17560,7\n39287,8\n64382,9\n113159,10\n"
    "175108,11\n273291,12\n400186,13\n581243,14\n811568,15\n1121004,16\n1506550,17\n2002767,18\n2611612,19\n"
    "3369180,20\n";
inline constexpr const char* kWampler4 =
    "y,x\n75901,0\n-204794,1\n204863,2\n-204436,3\n253665,4\n-200894,5\n214131,6\n-185192,7\n221249,8\n"
    "-138370,9\n315911,10\n-27644,11\n455253,12\n197434,13\n783995,14\n608816,15\n1370781,16\n1303798,17\n"
    "2205519,18\n2408860,19\n3444321,20\n";
inline constexpr const char* kWampler5 =
    "y,x\n7590001,0\n-20479994,1\n20480063,2\n-20479636,3\n25231365,4\n-20476094,5\n20489331,6\n-20460392,7\n"
    "18417449,8\n-20413570,9\n20591111,10\n-20302844,11\n18651453,12\n-20077766,13\n21059195,14\n-19666384,15\n"
    "26348481,16\n-18971402,17\n22480719,18\n-17866340,19\n10958421,20\n";
// By problem 3, 4, 5.
inline constexpr double kWamplerEstimateSds[3][6] = {
    {2152.3262467816967, 2363.5517346968054, 779.34352433158313,
     101.47550755034965, 5.6456651217075153, 0.11232485467931194},
    {215232.62467816967, 236355.17346968051, 77934.352433158303,
     10147.550755034965, 564.56651217075159, 11.232485467931193},
    {21523262.467816968, 23635517.346968051, 7793435.2433158308,
     1014755.0755034965, 56456.651217075159, 1123.2485467931194}};
inline constexpr double kWamplerResidualSd[3] = {2360.14502379268, 236014.502379268, 23601450.2379268};
inline constexpr double kWamplerRsquare[3] = {0.999995559025820, 0.957478440825662, 0.224668921574940E-02};
inline constexpr double kWamplerRegressionSs[3] = {18814317208116.668, 18814317208116.668, 18814317208116.668};
inline constexpr double kWamplerResidualSs[3] = {83554268, 835542680000, 8355426800000000};
inline constexpr int kWamplerResidualDf = 15;
// Wampler3's residuals (those of 4 and 5 are 100 and 10000 times them).
inline constexpr double kWampler3Residuals[] = {
    759, -2048, 2048, -2048, 2523, -2048, 2048, -2048, 1838, -2048, 2048, -2048, 1838, -2048, 2048, -2048,
    2523, -2048, 2048, -2048, 759};

// Filip: a polynomial of degree 10 in x on [-8.8, -3.1] (82 observations),
// y = B0 + B1 x + ... + B10 x^10, the hardest of the StRD's linear
// problems: its powers of x are nearly collinear.
// exact_least_squares.py filip.csv y x x^2 x^3 x^4 x^5 x^6 x^7 x^8 x^9 x^10
inline constexpr const char* kFilip =
    "y,x\n0.8116,-6.860120914\n0.9072,-4.324130045\n0.9052,-4.358625055\n0.9039,-4.358426747\n"
    "0.8053,-6.955852379\n0.8377,-6.661145254\n0.8667,-6.355462942\n0.8809,-6.118102026\n0.7975,-7.115148017\n"
    "0.8162,-6.815308569\n0.8515,-6.519993057\n0.8766,-6.204119983\n0.8885,-5.853871964\n0.8859,-6.109523091\n"
    "0.8959,-5.79832982\n0.8913,-5.482672118\n0.8959,-5.171791386\n0.8971,-4.851705903\n0.9021,-4.517126416\n"
    "0.909,-4.143573228\n0.9139,-3.709075441\n0.9199,-3.499489089\n0.8692,-6.300769497\n0.8872,-5.953504836\n"
    "0.89,-5.642065153\n0.891,-5.031376979\n0.8977,-4.680685696\n0.9035,-4.329846955\n0.9078,-3.928486195\n"
    "0.7675,-8.56735134\n0.7705,-8.363211311\n0.7713,-8.107682739\n0.7736,-7.823908741\n0.7775,-7.522878745\n"
    "0.7841,-7.218819279\n0.7971,-6.920818754\n0.8329,-6.628932138\n0.8641,-6.323946875\n0.8804,-5.991399828\n"
    "0.7668,-8.781464495\n0.7633,-8.663140179\n0.7678,-8.473531488\n0.7697,-8.247337057\n0.77,-7.971428747\n"
    "0.7749,-7.676129393\n0.7796,-7.352812702\n0.7897,-7.072065318\n0.8131,-6.774174009\n0.8498,-6.478861916\n"
    "0.8741,-6.159517513\n0.8061,-6.835647144\n0.846,-6.53165267\n0.8751,-6.224098421\n0.8856,-5.910094889\n"
    "0.8919,-5.598599459\n0.8934,-5.290645224\n0.894,-4.974284616\n0.8957,-4.64454848\n0.9047,-4.290560426\n"
    "0.9129,-3.885055584\n0.9209,-3.408378962\n0.9219,-3.13200249\n0.7739,-8.726767166\n0.7681,-8.66695597\n"
    "0.7665,-8.511026475\n0.7703,-8.165388579\n0.7702,-7.886056648\n0.7761,-7.588043762\n0.7809,-7.283412422\n"
    "0.7961,-6.995678626\n0.8253,-6.691862621\n0.8602,-6.392544977\n0.8809,-6.067374056\n0.8301,-6.684029655\n"
    "0.8664,-6.378719832\n0.8834,-6.065855188\n0.8898,-5.752272167\n0.8964,-5.132414673\n0.8963,-4.811352704\n"
    "0.9074,-4.098269308\n0.9119,-3.66174277\n0.9228,-3.2644011\n";
inline constexpr double kFilipEstimates[] = {
    -1467.48961422980, -2772.17959193342, -2316.37108160893, -1127.97394098372, -354.478233703349,
    -75.1242017393757, -10.8753180355343, -1.06221498588947, -0.670191154593408E-01, -0.246781078275479E-02,
    -0.402962525080404E-04};
inline constexpr double kFilipEstimateSds[] = {
    298.08453099553697, 559.77986547494993, 466.47757212779646, 227.20427447775131, 71.647866087592732,
    15.289717874740006, 2.2369115981603329, 0.2216243219342274, 0.014236376315472395, 0.00053561740888982093,
    8.9663283737386825e-06};
inline constexpr double kFilipResidualSd = 0.334801051324544E-02;
inline constexpr double kFilipRsquare = 0.996727416185620;
inline constexpr double kFilipRegressionSs = 0.24239161983733926;
inline constexpr double kFilipResidualSs = 0.00079585138217294063;
inline constexpr int kFilipResidualDf = 71;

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
