// Includes downward only: the layer check must not name it.
#pragma once

#include "harbor/support/text.h"
