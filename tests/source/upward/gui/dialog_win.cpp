#include <commdlg.h>

#include <QWidget>
