#pragma once
// A shell file that knows the program: the one include the check must refuse.
#include "app/app.h"
