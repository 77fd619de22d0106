/*
 * Shows and parses levels, frequencies, Q values and mix weights whose steps lie on uneven tables.
 * The constructors hand a normal and a fine table, or one table twice, to table-driven base
 * classes, which do the stepping; the overrides here supply the text and the special cases. For
 * display a stored value is divided by the attribute's scaling and formatted through a
 * TextBuilder; typed text is parsed, multiplied by the scaling and limited before it is stored.
 * One rule, Q6F12Expression, runs its table backwards and has a flag shared by all its objects
 * that tells typed values from turned ones.
 */
#include "expr_LevelFrequencyExpression.h"

#include "expr_Parse.h"
#include "expr_Prefix.h"
#include "expr_RuleTools.h"
#include "expr_Utilities.h"

#include <cmath>

namespace Expression {

namespace {

using ParameterProc::Utilities;

constexpr uint32 kDegreeLow = 30;
constexpr uint32 kDegreeHigh = 330;

// The frequency text of x hertz (already divided by the scaling).
uint32 frequencyText(char* buffer, uint32& length, uint32 capacity, double x) {
    TextBuilder b;
    int index = PREFIX_NONE;
    // Zero never goes to selectPrefix; index then stays PREFIX_NONE and the text is "0.00" without
    // a prefix, the same as for values whose index is negative.
    const double a = x == 0 ? 0 : selectPrefix(x, index);
    if (x == 0 || index < 0) {
        b.add("0.00");
    } else if (index >= PREFIX_INFINITE) {
        b.infinity();
    } else if (index == PREFIX_KILO) {
        // The test rounds to one decimal first, so the choice follows the digits that will be
        // printed. 9.94 gives 99 and prints "9.94"; 9.996 gives 100 and prints "10.0", where a
        // plain a < 10 test would pick two decimals and print "10.00".
        b.number(std::round(10 * a) < 100 ? "%1.2f" : "%2.1f", a).prefix(index);
    } else {
        // The same idea one decade up: 21.2 gives 212 and prints "21.2", while 99.96 gives 1000
        // and prints "100" instead of "100.0".
        b.number(std::round(10 * a) < 1000 ? "%2.1f" : "%3.0f", a).prefix(index);
    }
    return b.put(buffer, capacity, length);
}

}  // namespace

// Ascending, with steps of 100 from -1000 to 1000 that widen downwards to as much as 2000 between
// -9000 and -7000. The first entry lies just one below the second: at a scaling of 100 it is
// -138.01, which toText shows as minus infinity, while -13800 still shows as a number.
short const LevelExpression::NormalTable[43] = {
    -13801, -13800, -12000, -10500, -9000, -7000, -6000, -5500, -5000, -4500, -4000, -3500,
    -3000, -2800, -2600, -2400, -2200, -2000, -1800, -1600, -1400, -1200, -1000, -900,
    -800, -700, -600, -500, -400, -300, -200, -100, 0, 100, 200, 300,
    400, 500, 600, 700, 800, 900, 1000,
};

// -13800 to -9600 by 300, -9500 to -7800 by 100, -7780 to -4000 by 20, -3990 to -2000 by 10,
// -1995 to 1000 by 5.
short const LevelExpression::FineTable[1024] = {
    -13801, -13800, -13500, -13200, -12900, -12600, -12300, -12000, -11700, -11400, -11100, -10800,
    -10500, -10200, -9900, -9600, -9500, -9400, -9300, -9200, -9100, -9000, -8900, -8800,
    -8700, -8600, -8500, -8400, -8300, -8200, -8100, -8000, -7900, -7800, -7780, -7760,
    -7740, -7720, -7700, -7680, -7660, -7640, -7620, -7600, -7580, -7560, -7540, -7520,
    -7500, -7480, -7460, -7440, -7420, -7400, -7380, -7360, -7340, -7320, -7300, -7280,
    -7260, -7240, -7220, -7200, -7180, -7160, -7140, -7120, -7100, -7080, -7060, -7040,
    -7020, -7000, -6980, -6960, -6940, -6920, -6900, -6880, -6860, -6840, -6820, -6800,
    -6780, -6760, -6740, -6720, -6700, -6680, -6660, -6640, -6620, -6600, -6580, -6560,
    -6540, -6520, -6500, -6480, -6460, -6440, -6420, -6400, -6380, -6360, -6340, -6320,
    -6300, -6280, -6260, -6240, -6220, -6200, -6180, -6160, -6140, -6120, -6100, -6080,
    -6060, -6040, -6020, -6000, -5980, -5960, -5940, -5920, -5900, -5880, -5860, -5840,
    -5820, -5800, -5780, -5760, -5740, -5720, -5700, -5680, -5660, -5640, -5620, -5600,
    -5580, -5560, -5540, -5520, -5500, -5480, -5460, -5440, -5420, -5400, -5380, -5360,
    -5340, -5320, -5300, -5280, -5260, -5240, -5220, -5200, -5180, -5160, -5140, -5120,
    -5100, -5080, -5060, -5040, -5020, -5000, -4980, -4960, -4940, -4920, -4900, -4880,
    -4860, -4840, -4820, -4800, -4780, -4760, -4740, -4720, -4700, -4680, -4660, -4640,
    -4620, -4600, -4580, -4560, -4540, -4520, -4500, -4480, -4460, -4440, -4420, -4400,
    -4380, -4360, -4340, -4320, -4300, -4280, -4260, -4240, -4220, -4200, -4180, -4160,
    -4140, -4120, -4100, -4080, -4060, -4040, -4020, -4000, -3990, -3980, -3970, -3960,
    -3950, -3940, -3930, -3920, -3910, -3900, -3890, -3880, -3870, -3860, -3850, -3840,
    -3830, -3820, -3810, -3800, -3790, -3780, -3770, -3760, -3750, -3740, -3730, -3720,
    -3710, -3700, -3690, -3680, -3670, -3660, -3650, -3640, -3630, -3620, -3610, -3600,
    -3590, -3580, -3570, -3560, -3550, -3540, -3530, -3520, -3510, -3500, -3490, -3480,
    -3470, -3460, -3450, -3440, -3430, -3420, -3410, -3400, -3390, -3380, -3370, -3360,
    -3350, -3340, -3330, -3320, -3310, -3300, -3290, -3280, -3270, -3260, -3250, -3240,
    -3230, -3220, -3210, -3200, -3190, -3180, -3170, -3160, -3150, -3140, -3130, -3120,
    -3110, -3100, -3090, -3080, -3070, -3060, -3050, -3040, -3030, -3020, -3010, -3000,
    -2990, -2980, -2970, -2960, -2950, -2940, -2930, -2920, -2910, -2900, -2890, -2880,
    -2870, -2860, -2850, -2840, -2830, -2820, -2810, -2800, -2790, -2780, -2770, -2760,
    -2750, -2740, -2730, -2720, -2710, -2700, -2690, -2680, -2670, -2660, -2650, -2640,
    -2630, -2620, -2610, -2600, -2590, -2580, -2570, -2560, -2550, -2540, -2530, -2520,
    -2510, -2500, -2490, -2480, -2470, -2460, -2450, -2440, -2430, -2420, -2410, -2400,
    -2390, -2380, -2370, -2360, -2350, -2340, -2330, -2320, -2310, -2300, -2290, -2280,
    -2270, -2260, -2250, -2240, -2230, -2220, -2210, -2200, -2190, -2180, -2170, -2160,
    -2150, -2140, -2130, -2120, -2110, -2100, -2090, -2080, -2070, -2060, -2050, -2040,
    -2030, -2020, -2010, -2000, -1995, -1990, -1985, -1980, -1975, -1970, -1965, -1960,
    -1955, -1950, -1945, -1940, -1935, -1930, -1925, -1920, -1915, -1910, -1905, -1900,
    -1895, -1890, -1885, -1880, -1875, -1870, -1865, -1860, -1855, -1850, -1845, -1840,
    -1835, -1830, -1825, -1820, -1815, -1810, -1805, -1800, -1795, -1790, -1785, -1780,
    -1775, -1770, -1765, -1760, -1755, -1750, -1745, -1740, -1735, -1730, -1725, -1720,
    -1715, -1710, -1705, -1700, -1695, -1690, -1685, -1680, -1675, -1670, -1665, -1660,
    -1655, -1650, -1645, -1640, -1635, -1630, -1625, -1620, -1615, -1610, -1605, -1600,
    -1595, -1590, -1585, -1580, -1575, -1570, -1565, -1560, -1555, -1550, -1545, -1540,
    -1535, -1530, -1525, -1520, -1515, -1510, -1505, -1500, -1495, -1490, -1485, -1480,
    -1475, -1470, -1465, -1460, -1455, -1450, -1445, -1440, -1435, -1430, -1425, -1420,
    -1415, -1410, -1405, -1400, -1395, -1390, -1385, -1380, -1375, -1370, -1365, -1360,
    -1355, -1350, -1345, -1340, -1335, -1330, -1325, -1320, -1315, -1310, -1305, -1300,
    -1295, -1290, -1285, -1280, -1275, -1270, -1265, -1260, -1255, -1250, -1245, -1240,
    -1235, -1230, -1225, -1220, -1215, -1210, -1205, -1200, -1195, -1190, -1185, -1180,
    -1175, -1170, -1165, -1160, -1155, -1150, -1145, -1140, -1135, -1130, -1125, -1120,
    -1115, -1110, -1105, -1100, -1095, -1090, -1085, -1080, -1075, -1070, -1065, -1060,
    -1055, -1050, -1045, -1040, -1035, -1030, -1025, -1020, -1015, -1010, -1005, -1000,
    -995, -990, -985, -980, -975, -970, -965, -960, -955, -950, -945, -940,
    -935, -930, -925, -920, -915, -910, -905, -900, -895, -890, -885, -880,
    -875, -870, -865, -860, -855, -850, -845, -840, -835, -830, -825, -820,
    -815, -810, -805, -800, -795, -790, -785, -780, -775, -770, -765, -760,
    -755, -750, -745, -740, -735, -730, -725, -720, -715, -710, -705, -700,
    -695, -690, -685, -680, -675, -670, -665, -660, -655, -650, -645, -640,
    -635, -630, -625, -620, -615, -610, -605, -600, -595, -590, -585, -580,
    -575, -570, -565, -560, -555, -550, -545, -540, -535, -530, -525, -520,
    -515, -510, -505, -500, -495, -490, -485, -480, -475, -470, -465, -460,
    -455, -450, -445, -440, -435, -430, -425, -420, -415, -410, -405, -400,
    -395, -390, -385, -380, -375, -370, -365, -360, -355, -350, -345, -340,
    -335, -330, -325, -320, -315, -310, -305, -300, -295, -290, -285, -280,
    -275, -270, -265, -260, -255, -250, -245, -240, -235, -230, -225, -220,
    -215, -210, -205, -200, -195, -190, -185, -180, -175, -170, -165, -160,
    -155, -150, -145, -140, -135, -130, -125, -120, -115, -110, -105, -100,
    -95, -90, -85, -80, -75, -70, -65, -60, -55, -50, -45, -40,
    -35, -30, -25, -20, -15, -10, -5, 0, 5, 10, 15, 20,
    25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80,
    85, 90, 95, 100, 105, 110, 115, 120, 125, 130, 135, 140,
    145, 150, 155, 160, 165, 170, 175, 180, 185, 190, 195, 200,
    205, 210, 215, 220, 225, 230, 235, 240, 245, 250, 255, 260,
    265, 270, 275, 280, 285, 290, 295, 300, 305, 310, 315, 320,
    325, 330, 335, 340, 345, 350, 355, 360, 365, 370, 375, 380,
    385, 390, 395, 400, 405, 410, 415, 420, 425, 430, 435, 440,
    445, 450, 455, 460, 465, 470, 475, 480, 485, 490, 495, 500,
    505, 510, 515, 520, 525, 530, 535, 540, 545, 550, 555, 560,
    565, 570, 575, 580, 585, 590, 595, 600, 605, 610, 615, 620,
    625, 630, 635, 640, 645, 650, 655, 660, 665, 670, 675, 680,
    685, 690, 695, 700, 705, 710, 715, 720, 725, 730, 735, 740,
    745, 750, 755, 760, 765, 770, 775, 780, 785, 790, 795, 800,
    805, 810, 815, 820, 825, 830, 835, 840, 845, 850, 855, 860,
    865, 870, 875, 880, 885, 890, 895, 900, 905, 910, 915, 920,
    925, 930, 935, 940, 945, 950, 955, 960, 965, 970, 975, 980,
    985, 990, 995, 1000,
};

// The 40-per-decade series from 20 Hz to 20 kHz.
unsigned const Freq12F24Expression::NormalTable[121] = {
    200, 212, 224, 236, 250, 265, 280, 300, 315, 335,
    355, 375, 400, 425, 450, 475, 500, 530, 560, 600,
    630, 670, 710, 750, 800, 850, 900, 950, 1000, 1060,
    1120, 1180, 1250, 1320, 1400, 1500, 1600, 1700, 1800, 1900,
    2000, 2120, 2240, 2360, 2500, 2650, 2800, 3000, 3150, 3350,
    3550, 3750, 4000, 4250, 4500, 4750, 5000, 5300, 5600, 6000,
    6300, 6700, 7100, 7500, 8000, 8500, 9000, 9500, 10000, 10600,
    11200, 11800, 12500, 13200, 14000, 15000, 16000, 17000, 18000, 19000,
    20000, 21200, 22400, 23600, 25000, 26500, 28000, 30000, 31500, 33500,
    35500, 37500, 40000, 42500, 45000, 47500, 50000, 53000, 56000, 60000,
    63000, 67000, 71000, 75000, 80000, 85000, 90000, 95000, 100000, 106000,
    112000, 118000, 125000, 132000, 140000, 150000, 160000, 170000, 180000, 190000,
    200000,
};

// The 80-per-decade series from 20 Hz to 20 kHz.
unsigned const Freq12F24Expression::FineTable[241] = {
    200, 206, 212, 218, 224, 230, 236, 243, 250, 258,
    265, 272, 280, 290, 300, 307, 315, 325, 335, 345,
    355, 365, 375, 387, 400, 412, 425, 437, 450, 462,
    475, 487, 500, 515, 530, 545, 560, 580, 600, 615,
    630, 650, 670, 690, 710, 730, 750, 775, 800, 825,
    850, 875, 900, 925, 950, 975, 1000, 1030, 1060, 1090,
    1120, 1150, 1180, 1220, 1250, 1280, 1320, 1360, 1400, 1450,
    1500, 1550, 1600, 1650, 1700, 1750, 1800, 1850, 1900, 1950,
    2000, 2060, 2120, 2180, 2240, 2300, 2360, 2430, 2500, 2580,
    2650, 2720, 2800, 2900, 3000, 3070, 3150, 3250, 3350, 3450,
    3550, 3650, 3750, 3870, 4000, 4120, 4250, 4370, 4500, 4620,
    4750, 4870, 5000, 5150, 5300, 5450, 5600, 5800, 6000, 6150,
    6300, 6500, 6700, 6900, 7100, 7300, 7500, 7750, 8000, 8250,
    8500, 8750, 9000, 9250, 9500, 9750, 10000, 10300, 10600, 10900,
    11200, 11500, 11800, 12200, 12500, 12800, 13200, 13600, 14000, 14500,
    15000, 15500, 16000, 16500, 17000, 17500, 18000, 18500, 19000, 19500,
    20000, 20600, 21200, 21800, 22400, 23000, 23600, 24300, 25000, 25800,
    26500, 27200, 28000, 29000, 30000, 30700, 31500, 32500, 33500, 34500,
    35500, 36500, 37500, 38700, 40000, 41200, 42500, 43700, 45000, 46200,
    47500, 48700, 50000, 51500, 53000, 54500, 56000, 58000, 60000, 61500,
    63000, 65000, 67000, 69000, 71000, 73000, 75000, 77500, 80000, 82500,
    85000, 87500, 90000, 92500, 95000, 97500, 100000, 103000, 106000, 109000,
    112000, 115000, 118000, 122000, 125000, 128000, 132000, 136000, 140000, 145000,
    150000, 155000, 160000, 165000, 170000, 175000, 180000, 185000, 190000, 195000,
    200000,
};

// About 48 steps per octave; three significant digits between the fixed ends.
unsigned const DeEsserFrequencyExpression::NormalTable[529] = {
    200, 202, 205, 208, 212, 214, 218, 221, 224, 227,
    230, 234, 237, 241, 244, 248, 251, 255, 259, 263,
    266, 270, 274, 278, 282, 286, 290, 295, 299, 303,
    308, 312, 317, 321, 326, 330, 335, 340, 345, 350,
    355, 360, 366, 371, 376, 382, 387, 393, 398, 404,
    410, 416, 422, 428, 434, 441, 447, 454, 460, 467,
    474, 480, 487, 494, 502, 509, 516, 524, 531, 539,
    547, 555, 563, 571, 579, 588, 596, 605, 614, 622,
    631, 641, 650, 659, 669, 679, 688, 698, 708, 719,
    729, 740, 750, 761, 772, 784, 795, 806, 818, 830,
    842, 854, 867, 879, 892, 905, 918, 931, 945, 958,
    972, 986, 1000, 1020, 1030, 1040, 1060, 1080, 1090, 1110,
    1120, 1140, 1160, 1170, 1190, 1210, 1220, 1240, 1260, 1280,
    1300, 1320, 1330, 1350, 1370, 1390, 1410, 1430, 1450, 1480,
    1500, 1520, 1540, 1560, 1590, 1610, 1630, 1660, 1680, 1700,
    1730, 1750, 1780, 1800, 1830, 1860, 1880, 1910, 1940, 1970,
    2000, 2020, 2050, 2080, 2110, 2140, 2180, 2210, 2240, 2270,
    2300, 2340, 2370, 2410, 2440, 2480, 2510, 2550, 2590, 2620,
    2660, 2700, 2740, 2780, 2820, 2860, 2900, 2940, 2990, 3030,
    3070, 3120, 3160, 3210, 3260, 3300, 3350, 3400, 3450, 3500,
    3550, 3600, 3650, 3710, 3760, 3810, 3870, 3920, 3980, 4040,
    4100, 4160, 4220, 4280, 4340, 4400, 4470, 4530, 4600, 4660,
    4730, 4800, 4870, 4940, 5010, 5090, 5160, 5230, 5310, 5390,
    5460, 5540, 5620, 5710, 5790, 5870, 5960, 6040, 6130, 6220,
    6310, 6400, 6490, 6590, 6680, 6780, 6880, 6980, 7080, 7180,
    7290, 7390, 7500, 7610, 7720, 7830, 7940, 8060, 8170, 8290,
    8410, 8540, 8660, 8780, 8910, 9040, 9170, 9300, 9440, 9580,
    9720, 9860, 10000, 10100, 10300, 10400, 10600, 10700, 10900, 11100,
    11200, 11400, 11500, 11700, 11900, 12100, 12200, 12400, 12600, 12800,
    13000, 13100, 13300, 13500, 13700, 13900, 14100, 14300, 14500, 14700,
    15000, 15200, 15400, 15600, 15800, 16100, 16300, 16500, 16800, 17000,
    17300, 17500, 17800, 18000, 18300, 18600, 18800, 19100, 19400, 19700,
    19900, 20200, 20500, 20800, 21100, 21400, 21700, 22100, 22400, 22700,
    23000, 23400, 23700, 24000, 24400, 24700, 25100, 25500, 25800, 26200,
    26600, 27000, 27400, 27800, 28200, 28600, 29000, 29400, 29800, 30300,
    30700, 31200, 31600, 32100, 32500, 33000, 33500, 34000, 34500, 35000,
    35500, 36000, 36500, 37000, 37600, 38100, 38700, 39200, 39800, 40400,
    41000, 41500, 42100, 42800, 43400, 44000, 44600, 45300, 45900, 46600,
    47300, 48000, 48700, 49400, 50100, 50800, 51500, 52300, 53100, 53800,
    54600, 55400, 56200, 57000, 57800, 58700, 59500, 60400, 61300, 62200,
    63100, 64000, 64900, 65800, 66800, 67800, 68700, 69700, 70700, 71800,
    72800, 73900, 74900, 76000, 77100, 78200, 79400, 80500, 81700, 82900,
    84100, 85300, 86500, 87800, 89100, 90300, 91700, 93000, 94300, 95700,
    97100, 98500, 99900, 101000, 103000, 104000, 106000, 107000, 109000, 111000,
    112000, 114000, 115000, 117000, 119000, 120000, 122000, 124000, 126000, 128000,
    129000, 131000, 133000, 135000, 137000, 139000, 141000, 143000, 145000, 147000,
    149000, 152000, 154000, 156000, 158000, 161000, 163000, 165000, 168000, 170000,
    173000, 175000, 178000, 180000, 183000, 185000, 188000, 191000, 194000, 196000,
    199000, 202000, 205000, 208000, 211000, 214000, 217000, 220000, 224000, 227000,
    230000, 233000, 237000, 240000, 244000, 247000, 251000, 255000, 258000, 262000,
    266000, 270000, 274000, 277000, 282000, 286000, 290000, 294000, 298000, 303000,
    307000, 311000, 316000, 320000, 325000, 330000, 335000, 339000, 344000, 349000,
    354000, 360000, 365000, 370000, 376000, 381000, 387000, 392000, 400000,
};

// The 40-per-decade series to 16 kHz; the first and last entries mean "off".
unsigned const PingPongDelayFrequencyExpression::NormalTable[118] = {
    200, 212, 224, 236, 250, 265, 280, 300, 315, 335,
    355, 375, 400, 425, 450, 475, 500, 530, 560, 600,
    630, 670, 710, 750, 800, 850, 900, 950, 1000, 1060,
    1120, 1180, 1250, 1320, 1400, 1500, 1600, 1700, 1800, 1900,
    2000, 2120, 2240, 2360, 2500, 2650, 2800, 3000, 3150, 3350,
    3550, 3750, 4000, 4250, 4500, 4750, 5000, 5300, 5600, 6000,
    6300, 6700, 7100, 7500, 8000, 8500, 9000, 9500, 10000, 10600,
    11200, 11800, 12500, 13200, 14000, 15000, 16000, 17000, 18000, 19000,
    20000, 21200, 22400, 23600, 25000, 26500, 28000, 30000, 31500, 33500,
    35500, 37500, 40000, 42500, 45000, 47500, 50000, 53000, 56000, 60000,
    63000, 67000, 71000, 75000, 80000, 85000, 90000, 95000, 100000, 106000,
    112000, 118000, 125000, 132000, 140000, 150000, 160000, 160010,
};

// From 100 to 63000, which is 0.1 to 63 at a scaling of 1000. The element type has to be unsigned,
// since the entries from 35000 on do not fit a signed short.
unsigned short const Q6F12Expression::NormalTable[57] = {
    100, 110, 125, 140, 160, 180, 200, 220, 250, 280, 320, 350,
    400, 450, 500, 560, 630, 700, 800, 900, 1000, 1100, 1250, 1400,
    1600, 1800, 2000, 2200, 2500, 2800, 3200, 3500, 4000, 4500, 5000, 5600,
    6300, 7000, 8000, 9000, 10000, 11000, 12500, 14000, 16000, 18000, 20000, 22000,
    25000, 28000, 32000, 35000, 40000, 45000, 50000, 56000, 63000,
};

// Puts one extra step between each two neighbours of the normal table: normal entry i is entry 2i
// here, hence 2 * 57 - 1 = 113 entries. Keep this relation when changing either table, so that
// every normal step can also be reached on the fine grid.
unsigned short const Q6F12Expression::FineTable[113] = {
    100, 105, 110, 120, 125, 130, 140, 150, 160, 170, 180, 190,
    200, 210, 220, 240, 250, 270, 280, 300, 320, 330, 350, 380,
    400, 420, 450, 470, 500, 530, 560, 600, 630, 670, 700, 750,
    800, 850, 900, 950, 1000, 1050, 1100, 1200, 1250, 1300, 1400, 1500,
    1600, 1700, 1800, 1900, 2000, 2100, 2200, 2400, 2500, 2700, 2800, 3000,
    3200, 3300, 3500, 3800, 4000, 4200, 4500, 4700, 5000, 5300, 5600, 6000,
    6300, 6700, 7000, 7500, 8000, 8400, 9000, 9500, 10000, 10500, 11000, 12000,
    12500, 13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000, 21000, 22000, 24000,
    25000, 27000, 28000, 30000, 32000, 34000, 35000, 38000, 40000, 42000, 45000, 47000,
    50000, 53000, 56000, 60000, 63000,
};

// -100 dB, then -29.5 to 15 dB by 0.5.
int const AutoMixWeightExpression::NormalTable[91] = {
    -10000, -2950, -2900, -2850, -2800, -2750, -2700, -2650, -2600, -2550, -2500, -2450,
    -2400, -2350, -2300, -2250, -2200, -2150, -2100, -2050, -2000, -1950, -1900, -1850,
    -1800, -1750, -1700, -1650, -1600, -1550, -1500, -1450, -1400, -1350, -1300, -1250,
    -1200, -1150, -1100, -1050, -1000, -950, -900, -850, -800, -750, -700, -650,
    -600, -550, -500, -450, -400, -350, -300, -250, -200, -150, -100, -50,
    0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550,
    600, 650, 700, 750, 800, 850, 900, 950, 1000, 1050, 1100, 1150,
    1200, 1250, 1300, 1350, 1400, 1450, 1500,
};

// True after a value was typed, false after it was stepped or set by ratio; toText picks its
// decimals by it. There is one flag for all Q6F12Expression objects, so the latest edit decides
// the style for each of them. It is atomic so that threads may read and write it without a data
// race, and relaxed order is enough because no other data is published through it.
std::atomic<bool> Q6F12Expression::inputFlg{false};

// The counts are written by hand and must equal the array lengths, here 43 and 1024, as the base
// receives only pointers and counts.
LevelExpression::LevelExpression()
    : NumericTableExpressionT<short>(NormalTable, 43, FineTable, 1024, kDegreeLow, kDegreeHigh) {}

// Brings the value within the limits before the base class applies the grid of the chosen
// fineness, so the base starts from a value that belongs to the parameter.
uint32 LevelExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                 FinenessOption fineness) const {
    int32 v = static_cast<short>(value.toInt32());
    if (v > attr.max.toInt32()) {
        // Too large a value becomes the maximum. kMinusInfinity and anything below it become
        // attr.min, so the attribute decides whether minus infinity is reachable: a parameter with
        // a higher minimum gets that minimum instead.
        v = attr.max.toInt32();
    } else if (v < kMinusInfinity + 1) {
        v = attr.min.toInt32();
    }
    return DefaultExpression::rounding(out, HVariant(v), attr, fineness);
}

// Shows a level with two decimals, or as minus infinity below -138. Unlike the other toText
// methods here it checks the attribute's range, and does so before looking at a small capacity, so
// a value out of range is reported whatever the buffer size.
uint32 LevelExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                               PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    const int32 v = value.toInt32();
    if (outside(v, attr)) return EXPR_E_ARG;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(v, attr);
    TextBuilder b;
    // The sign is added on its own and the magnitude follows, so one "-" serves both the infinity
    // sign and the number. At scaling 100, -1250 becomes "-" and then "12.50".
    if (x < 0) b.add('-');
    // The comparison is strict: at scaling 100, -13800 is exactly -138.0 and prints as a number,
    // and -13801 is the first value shown as infinity.
    if (x < -138.0) {
        b.infinity();
    } else {
        b.number("%3.2f", std::fabs(x));
    }
    return b.put(buffer, capacity, length);
}

// Accepts "-inf" in any case or a number. The number is limited but not moved to a table entry:
// "-6.53" at scaling 100 stores -653, between two steps of the fine table.
uint32 LevelExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    // The caller gives a pointer and a length; the copy provides the terminated string that the
    // comparisons need.
    const std::string typed = boundedText(text, length);
    if (Utilities::_strcmpi(typed.c_str(), "-inf") == 0) {
        // Stored directly, without going through the scaling and the limits below.
        out.setInt32(kMinusInfinity);
        return 0;
    }
    // Positive infinity has no stored value, so it is refused here, before the number parser sees
    // it.
    if (Utilities::_strcmpi(typed.c_str(), "inf") == 0) return EXPR_E_ARG;
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // Infinity times a scaling of 0 is not a number. It has to be caught before the rounding,
    // since it has no integer value and each comparison with it would be false.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    // This is the higher of attr.min and kMinusInfinity, so a typed number never ends below the
    // minus infinity value, even if the attribute's minimum does.
    const int32 lowest = attr.min.toInt32() >= kMinusInfinity + 1 ? attr.min.toInt32() : kMinusInfinity;
    int32 v = roundToInt32(number * attr.scaling);
    // The lower limit comes first and the maximum second, so the maximum wins if the two cross.
    if (v < lowest) v = lowest;
    if (v > attr.max.toInt32()) v = attr.max.toInt32();
    out.setInt32(v);
    return 0;
}

uint32 FrequencyLadderExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                           FinenessOption fineness) const {
    // The value is limited as an unsigned number first; the base class then applies the grid for
    // the given fineness.
    return DefaultExpression::rounding(out, HVariant(clampedUnsigned(value, attr)), attr, fineness);
}

// Divides by the scaling and leaves prefix and decimals to frequencyText. At scaling 10 a stored
// 12500 is 1250 Hz and reads "1.25" with the kilo prefix. length is cleared first, so a refused
// call does not leave an old length behind.
uint32 FrequencyLadderExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                         PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    return frequencyText(buffer, length, capacity, perScaling(value.toUInt32(), attr));
}

// The fine table holds the normal one at its even positions (normal entry i is fine entry 2i, 2 *
// 121 - 1 = 241), so switching from normal to fine adds steps and removes none.
Freq12F24Expression::Freq12F24Expression()
    : FrequencyLadderExpression(NormalTable, 121, FineTable, 241, kDegreeLow, kDegreeHigh) {}

// One table serves as both grids, so fine and normal offer the same steps. Its 529 entries are
// already close together.
DeEsserFrequencyExpression::DeEsserFrequencyExpression()
    : FrequencyLadderExpression(NormalTable, 529, NormalTable, 529, kDegreeLow, kDegreeHigh) {}

// Here too both grids are the same table. Its first and last entries, 200 and 160010, are the two
// that toText shows as "Thru" at a scaling of 10.
PingPongDelayFrequencyExpression::PingPongDelayFrequencyExpression()
    : FrequencyLadderExpression(NormalTable, 118, NormalTable, 118, kDegreeLow, kDegreeHigh) {}

// Works like the base class version, except that both ends of the range show a word instead of a
// frequency.
uint32 PingPongDelayFrequencyExpression::toText(char* buffer, uint32& length, uint32 capacity,
                                                HVariant const& value, PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(value.toUInt32(), attr);
    // The limits apply to the value after scaling. At scaling 10, 200 is 20.0 and 160010 is
    // 16001.0, so both read "Thru", while 160000 is 16000.0 and still prints as a frequency. This
    // is why the last entry lies just 1 Hz above the one before it: 16 kHz stays selectable. If
    // the ends of the table change, these two numbers must follow.
    if (x <= 20.0 || x >= 16001.0) return TextBuilder().add("Thru").put(buffer, capacity, length);
    return frequencyText(buffer, length, capacity, x);
}

// Instantiated for unsigned short to match the element type of both tables; the counts 57 and 113
// must follow the arrays.
Q6F12Expression::Q6F12Expression()
    : NumericTableExpressionT<unsigned short>(NormalTable, 57, FineTable, 113, kDegreeLow, kDegreeHigh) {}

// Only limits the value and ignores the fineness, so a typed Q between two table entries is kept
// as typed.
uint32 Q6F12Expression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                 FinenessOption) const {
    return clampSigned(out, value, attr);
}

// Turns the direction round: the stored value rises along the table, and a delta of 3 reaches the
// base class as -3. toRatio and fromRatio mirror their position in the same way, and the three
// must stay in agreement or a knob and its increments would move against each other.
uint32 Q6F12Expression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                               uint32 speed, FinenessOption fineness) const {
    // The value now comes from stepping, not from typing, so toText goes back to its fixed
    // three-digit style.
    inputFlg.store(false, std::memory_order_relaxed);
    // Negating INT32_MIN overflows a signed int, which is undefined, so the largest positive step
    // takes its place.
    const int reversed = delta == INT32_MIN ? INT32_MAX : -delta;
    return NumericTableExpressionT<unsigned short>::incDec(out, value, attr, reversed, speed, fineness);
}

// Prints the magnitude after an optional sign, with decimals chosen by how the value was last
// entered.
uint32 Q6F12Expression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                               PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(value.toInt32(), attr);
    const double a = std::fabs(x);
    char const* format;
    if (inputFlg.load(std::memory_order_relaxed)) {
        // After typing, the longest format whose test succeeds is used: thousandths are tried
        // first, then hundredths, and one decimal is the least. Digits the user typed are
        // therefore not cut off to fit the three-digit style.
        format = hasDigit(1000 * a) ? "%2.3f" : hasDigit(100 * a) ? "%2.2f" : "%2.1f";
    } else {
        // After stepping, the size alone decides and three significant digits result: 0.71 prints
        // "0.710", 1.4 prints "1.40" and 14 prints "14.0".
        format = a < 1 ? "%1.3f" : a < 10 ? "%1.2f" : "%2.1f";
    }
    TextBuilder b;
    if (x < 0) b.add('-');
    return b.number(format, a).put(buffer, capacity, length);
}

// Parses, scales and limits a typed Q without moving it to the table: "0.707" at scaling 1000
// stores 707, although the fine table has only 700 and 750 there.
uint32 Q6F12Expression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    // From now on toText shows as many decimals as the typed number needs.
    inputFlg.store(true, std::memory_order_relaxed);
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // As with levels, an infinite number at a scaling of 0 must be stopped before it is rounded.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    // The clamp reads the value signed: a huge number must stay the largest, not wrap to the lowest.
    const uint32 typed = roundToUInt32(number * attr.scaling);
    // FINENESS_FINE merely fills the parameter, as rounding ignores it in this class.
    return rounding(out, HVariant(typed > INT32_MAX ? static_cast<uint32>(INT32_MAX) : typed), attr, FINENESS_FINE);
}

// Takes the base class's position and counts it from the other end, so the lowest Q gets the
// highest ratio.
uint32 Q6F12Expression::toRatio(uint32& ratio, uint32 steps, HVariant const& value, PrmAttribute const& attr) const {
    uint32 forward = 0;
    const uint32 code = NumericTableExpressionT<unsigned short>::toRatio(forward, steps, value, attr);
    if (code != 0) {
        // On failure the base class's ratio is passed on as it is, not mirrored.
        ratio = forward;
        return code;
    }
    // Positions run from 0 to steps - 1. With 128 steps, forward 0 becomes 127, 100 becomes 27 and
    // 127 becomes 0. The comparison also keeps the unsigned subtraction from wrapping if forward
    // is larger than steps - 1.
    ratio = forward >= steps - 1 ? 0 : steps - 1 - forward;
    return 0;
}

// The inverse of toRatio: mirrors the position first, then lets the base class find the value.
uint32 Q6F12Expression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps, PrmAttribute const& attr) const {
    // A ratio counts as turning the knob, so the text returns to the three-digit style, as it does
    // after incDec.
    inputFlg.store(false, std::memory_order_relaxed);
    // With 128 steps, ratio 27 becomes 100 again, and 127 or more becomes 0. Fewer than 2 steps
    // give 0 without a subtraction, because steps - 1 would wrap for 0 steps; the base class still
    // receives the original count.
    const uint32 reversed = steps < 2 || ratio >= steps - 1 ? 0 : steps - 1 - ratio;
    return NumericTableExpressionT<unsigned short>::fromRatio(out, reversed, steps, attr);
}

// The same 91 entries serve as normal and fine grid, so the fineness makes no difference to the
// steps offered.
AutoMixWeightExpression::AutoMixWeightExpression()
    : NumericTableExpressionT<int>(NormalTable, 91, NormalTable, 91, kDegreeLow, kDegreeHigh) {}

// Limits the value and leaves it off the table if it was there; the fineness plays no part.
uint32 AutoMixWeightExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                         FinenessOption) const {
    return clampSigned(out, value, attr);
}

// Shows the weight as sign and magnitude. There is no infinity here: the lowest table entry,
// -10000, is simply -100 at a scaling of 100.
uint32 AutoMixWeightExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                       PrmAttribute const& attr, uint16) const {
    length = 0;
    if (buffer == nullptr || capacity == 0) return EXPR_E_UNSUPPORTED;
    if (capacity < 7) return answerSmallCapacity(buffer, capacity, length);
    const double x = perScaling(value.toInt32(), attr);
    TextBuilder b;
    if (x < 0) b.add('-');
    const double a = std::fabs(x);
    // From 100 on, one decimal is dropped. -100 thus reads "-100.0", six characters and the NUL,
    // which just fits the smallest capacity that gets this far; -29.5 reads "-29.50".
    return b.number(std::round(a) < 100 ? "%3.2f" : "%3.1f", a).put(buffer, capacity, length);
}

// Same path as for Q, but signed: "-12.34" at scaling 100 stores -1234, although the table goes
// from -1250 straight to -1200.
uint32 AutoMixWeightExpression::fromText(HVariant& out, char const* text, uint32 length,
                                         PrmAttribute const& attr) const {
    double number = 0;
    const uint32 code = parseNumber(text, length, number);
    if (code != 0) return code;
    // Stops the product of infinity and a scaling of 0 before it is turned into an integer.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
    return rounding(out, HVariant(roundToInt32(number * attr.scaling)), attr, FINENESS_FINE);
}

}  // namespace Expression
