#include "device/core.h"
