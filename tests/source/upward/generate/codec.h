#pragma once
#include <QtCore/qstring.h>
#include <fileapi.h>
#include <qpa/qplatformnativeinterface.h>
