// The Qt and standard headers most of the engine's files include: the
// program's set without the widgets, which the engine library cannot see.
// Only headers of libraries below us belong here, never one of ours, so each
// file still names what it uses.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
