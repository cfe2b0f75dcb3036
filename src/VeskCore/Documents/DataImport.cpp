/*
 * Builds R source text from a file path without opening the file. The last suffix picks the
 * reader, and objectName() supplies the variable that is assigned and viewed.
 */
#include "Documents/DataImport.h"

#include "R/RLiteral.h"

#include <QFileInfo>

namespace vesk::DataImport {

QString objectName(const QString &path)
{
    // Cuts the last suffix only, so "sales.2024.csv" keeps "sales.2024".
    QString name = QFileInfo(path).completeBaseName();
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                          || u == u'_' || u == u'.';
        if (!kept)
            c = QLatin1Char('_');
    }
    // Checked after the replacement above: "2024 sales.csv" is "2024_sales" by now and becomes
    // "d2024_sales".
    if (!RLiteral::isSyntacticName(name))
        name.prepend(QLatin1Char('d'));
    return name;
}

std::optional<QString> code(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString file = RLiteral::string(path);
    // load() restores objects under the names stored in the file, so there is no variable to
    // assign or view.
    if (extension == QLatin1String("rdata") || extension == QLatin1String("rda"))
        return QStringLiteral("load(") + file + QLatin1Char(')');
    QString reader;
    if (extension == QLatin1String("csv"))
        reader = QStringLiteral("read.csv(");
    else if (extension == QLatin1String("tsv"))
        reader = QStringLiteral("read.delim(");
    else if (extension == QLatin1String("xlsx") || extension == QLatin1String("xls"))
        reader = QStringLiteral("readxl::read_excel(");
    else if (extension == QLatin1String("rds"))
        reader = QStringLiteral("readRDS(");
    else
        return std::nullopt;
    const QString name = objectName(path);
    // For "my data.csv" the first line assigns to my_data and the second is View(my_data).
    return name + QStringLiteral(" <- ") + reader + file + QStringLiteral(")\nView(") + name + QLatin1Char(')');
}

} // namespace vesk::DataImport
