#pragma once
#include <Commdlg.h>
#include <generate/run.h>

#include <QtWidgets/QDialog>

#include "../text/fine.h"
