/*
 * Reads resources compiled in through the Qt resource system, looked up by name under the
 * ":/rcdata/" prefix.
 */
#include "platform/Resources.h"

#include <QFile>
#include <QString>

namespace kmjpk {

bool ReadResource(const std::string& name, std::string& bytes)
{
    bytes.clear();
    // An empty name is refused before the resource system is asked.
    if (name.empty())
        return false;
    QFile f(QStringLiteral(":/rcdata/") + QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

} // namespace kmjpk
