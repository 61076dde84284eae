// The Qt and standard headers most of the program's window files include.
// Parsed once per target instead of once per file; only headers of libraries
// below us belong here, never one of ours, so each file still names what it
// uses.
#include "engine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
