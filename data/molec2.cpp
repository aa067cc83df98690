/*
 * Static storage for the MOLEC2 points, with no initial values given here.
 */
#include "scenes/pointcloud.h"
ATOM MOLEC2[MOLEC2_POINTS];
