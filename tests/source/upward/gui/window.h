#pragma once
#include <QtWidgets/qwidget.h>
#include <uxtheme.h>

#include "generate/codec.h"
