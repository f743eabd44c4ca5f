#pragma once
// The data-module fixture now lives with the other shared test pieces.
#include "support/Data1Fixture.h"
