#include "graphics/Graphics_3D.h"

bool GR_3D_Mode = false;
double GR_3D_Depth = 0.0;
