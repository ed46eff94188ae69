// The hotspot regions of HP001 in flat colours: red the front door in its
// stone frame, green the shop window left of it (the hall's), in the plane
// of the front.
#include "lib.inc"
background { rgb 0 }
union {
  box { <-1.2, 0.25, -0.21>, <1.2, 3.1, -0.19> pigment { rgb <1, 0, 0> } }
  box { <-4.4, 0.9, -0.21>, <-2.5, 3.2, -0.19> pigment { rgb <0, 1, 0> } }
  finish { ambient 0 emission 1 diffuse 0 }
}
camera { perspective location <1.8, 1.6, -29> look_at <0.9, 5.3, 0> right x * 284 / 360 up y angle 40 }
