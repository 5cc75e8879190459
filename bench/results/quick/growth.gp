if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
  set terminal pngcairo size 1000,620
} else {
  set terminal png size 1000,620
}
set output 'growth.png'
set title 'kestro: CPU time per formula family'
set logscale x 2
set logscale y
set xlabel 'n'
set ylabel 'CPU time, user + system (s)'
set key outside right
set grid
set arrow from graph 0, first 1.0 to graph 1, first 1.0 nohead dt 2 lc rgb '#cc0000'
$d0 << EOD
1 0.003
2 0.0027
3 0.0024
4 0.0029
5 0.0034
6 0.0047
7 0.0098
8 0.0363
10 0.9047
EOD
$d1 << EOD
1 0.0024
2 0.0024
3 0.0023
4 0.0024
5 0.0025
6 0.0026
7 0.0026
8 0.0025
10 0.0027
12 0.0037
14 0.0039
16 0.0043
20 0.0076
24 0.012
28 0.0198
32 0.0212
40 0.0499
48 0.1376
56 0.2279
64 0.4951
65 0.5643
EOD
$d2 << EOD
1 0.0025
2 0.0026
3 0.0026
4 0.0031
5 0.0075
6 0.0544
7 0.4129
EOD
$d3 << EOD
1 0.0024
2 0.0032
3 0.0027
4 0.0025
5 0.0026
6 0.0027
7 0.0027
8 0.0027
10 0.0027
12 0.0028
14 0.0028
16 0.0026
20 0.0026
24 0.003
28 0.003
32 0.0032
40 0.0035
48 0.0033
56 0.004
64 0.005
80 0.0057
96 0.0072
112 0.0092
128 0.0116
160 0.0155
192 0.024
224 0.0316
256 0.0491
320 0.075
323 0.0513
EOD
$d4 << EOD
2 0.0027
3 0.0025
4 0.0026
5 0.0032
6 0.0067
7 0.0335
8 0.3462
EOD
$d5 << EOD
2 0.0022
3 0.0019
4 0.0027
5 0.0024
6 0.002
7 0.0033
8 0.0027
10 0.0034
12 0.0029
14 0.0036
16 0.0037
20 0.0037
24 0.0059
28 0.0077
32 0.014
40 0.0268
48 0.0496
56 0.0961
64 0.1601
80 0.3407
88 0.5024
EOD
$d6 << EOD
2 0.0021
3 0.0026
4 0.0021
5 0.0026
6 0.0023
7 0.0025
8 0.0026
10 0.0029
12 0.0032
14 0.0027
16 0.0029
20 0.0028
24 0.0036
28 0.0034
32 0.0044
40 0.0056
48 0.0077
56 0.0105
64 0.0133
80 0.0178
96 0.0267
112 0.0677
128 0.1043
160 0.1282
192 0.3415
204 0.4139
215 0.3645
247 0.4693
255 0.5773
287 0.8173
EOD
$d7 << EOD
2 0.0026
3 0.0026
4 0.0025
5 0.0033
6 0.011
7 0.5212
EOD
$d8 << EOD
1 0.0026
2 0.0031
3 0.0035
4 0.0059
5 0.0204
6 0.2325
EOD
$d9 << EOD
1 0.0026
2 0.0026
3 0.0029
4 0.0029
5 0.005
6 0.0141
7 0.0838
8 0.5483
EOD
$d10 << EOD
1 0.0024
2 0.003
3 0.0032
4 0.0069
5 0.0457
6 0.8704
EOD
$d11 << EOD
1 0.0025
2 0.0023
3 0.0034
4 0.0023
5 0.0047
6 0.0082
7 0.015
8 0.026
10 0.086
12 0.2352
13 0.3836
14 0.6395
EOD
$d12 << EOD
1 0.0026
2 0.0025
3 0.0031
4 0.0026
5 0.0023
6 0.0029
7 0.0031
8 0.0046
10 0.0129
12 0.0954
13 0.0933
EOD
$d13 << EOD
1 0.0028
2 0.0028
3 0.0026
4 0.0025
5 0.003
6 0.0026
7 0.0026
8 0.0031
10 0.0033
12 0.0035
14 0.0035
16 0.0033
20 0.0034
24 0.0031
28 0.0042
32 0.0082
40 0.0387
48 0.0386
56 0.1039
64 0.0043
80 0.0598
EOD
plot $d0 using 1:2 with linespoints title 'E', \
     $d1 using 1:2 with linespoints title 'A', \
     $d2 using 1:2 with linespoints title 'GF', \
     $d3 using 1:2 with linespoints title 'FG', \
     $d4 using 1:2 with linespoints title 'U-left', \
     $d5 using 1:2 with linespoints title 'U-right', \
     $d6 using 1:2 with linespoints title 'V-left', \
     $d7 using 1:2 with linespoints title 'V-right', \
     $d8 using 1:2 with linespoints title 'fairness', \
     $d9 using 1:2 with linespoints title 'R', \
     $d10 using 1:2 with linespoints title 'Q', \
     $d11 using 1:2 with linespoints title 'C', \
     $d12 using 1:2 with linespoints title 'response', \
     $d13 using 1:2 with linespoints title 'random (median)'
