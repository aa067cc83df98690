/*
 * Static storage for the MOLEC3 points, with no initial values given here.
 */
#include "scenes/pointcloud.h"
ATOM MOLEC3[MOLEC3_POINTS];
