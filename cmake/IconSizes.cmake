# The sizes of the program icon's PNG renderings, from their one list in data/icons/sizes
# (which scripts/make-icons.sh and tests/install/check-install.sh read as well).
file(READ ${PROJECT_SOURCE_DIR}/data/icons/sizes _vorn_icon_sizes)
string(REGEX MATCHALL "[0-9]+" VORN_ICON_PNG_SIZES "${_vorn_icon_sizes}")
