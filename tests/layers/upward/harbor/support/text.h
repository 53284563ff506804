// A support header that reaches up into the runtime: the layer check must name it.
#pragma once

#include "harbor/runtime/application.h"
#include "harbor/support/result.h"
