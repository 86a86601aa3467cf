/*
 * Builds a new font on each call, with Arial tried after Liberation Sans.
 */
#include "ui/ProgramFont.h"

#include <QStringList>

QFont ProgramFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}
