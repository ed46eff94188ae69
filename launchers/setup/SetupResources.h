// The setup launcher's own resources: the heading picture (bitmap 129, 288 x
// 20 pixels) above the explanation of both dialogs, which carries the name
// of what is installed.
#pragma once

void RegisterSetupResources();
