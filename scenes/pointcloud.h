// The point-cloud scene: the two built-in models, their start-up scaling,
// rotation, depth-shaded drawing and the frame procedures of the two phases.
#pragma once
#include "show/shared.h"

constexpr int MOLEC2_POINTS = 400;
constexpr int MOLEC3_POINTS = 684;

extern ATOM MOLEC1[MOLEC3_POINTS];   // rotated points
extern ATOM MOLEC2[MOLEC2_POINTS];   // first model (data/molec2.cpp)
extern ATOM MOLEC3[MOLEC3_POINTS];   // second model (data/molec3.cpp)
extern float beta;

void ScaleModels();   // once at start-up: every coordinate / 2.5
void Rotate(const ATOM* a, float b, float c, int l);
void DesMol(unsigned char* scr, const ATOM* a, int x, int y, int l);
void FillCircle(unsigned char* scr, int cx, int cy, int cz);
void balance1();
void balance2();
