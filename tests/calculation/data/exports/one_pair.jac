index_Complex_Node , full_Calculated_Gap
	 bdfID 	  position ( x y z ) 	 normal ( Nx Ny Nz ) 	 gapInit
 cNodeInd = 7,  gap = 0:
	 100      1.000000e+00, 2.000000e+00, 3.000000e+00   0.00000e+00, 0.00000e+00, 1.00000e+00   0.25
	 200      1.000000e+00, 2.000000e+00, 3.000000e+00   0.00000e+00, 0.00000e+00, 1.00000e+00   0
