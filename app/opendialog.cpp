#include "app/opendialog.h"

// Systems without a dialog of their own that the program uses: Qt's it is.
namespace vorn::gui {

bool UseSystemOpenDialog() {
    return false;
}

void SetUseSystemOpenDialog(bool) {}

}  // namespace vorn::gui
