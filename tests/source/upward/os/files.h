#pragma once
#include "generate/run.h"
