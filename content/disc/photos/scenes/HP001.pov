// HP001: das Ostrevan Haus from the market street, about 1890: its brick
// front with the stepped gable between the neighbours, rendered from the
// street of the opening movie (street.inc, the media stage's scene).
#include "street.inc"
camera { perspective location <1.8, 1.6, -29> look_at <0.9, 5.3, 0> right x * 284 / 360 up y angle 40 }
