// Placeholder until the point-cloud scene lands: the phases show nothing.
#include "scenes/pointcloud.h"

ATOM MOLEC1[MOLEC3_POINTS];
float beta;

void ScaleModels() {}
void Rotate(const ATOM*, float, float, int) {}
void DesMol(unsigned char*, const ATOM*, int, int, int) {}
void FillCircle(unsigned char*, int, int, int) {}
void balance1() {}
void balance2() {}
