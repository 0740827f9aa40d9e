// Renders the user guide from Markdown to one HTML page at build time, with Qt's own Markdown
// reader, so a plain web browser shows it with its screenshots and no converter is needed.
//   render_guide INPUT.md OUTPUT.html
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

// The anchor of a heading as Markdown links name it: "olvane-cli for factory scripts" ->
// "olvane-cli-for-factory-scripts".
QString Slug(const QString& heading)
{
    QString slug;
    for (const QChar c : heading.toLower())
        if (c.isLetterOrNumber() || c == '-' || c == '_')
            slug += c;
        else if (c == ' ')
            slug += '-';
    return slug;
}

// Every heading becomes a target of the contents' links.
void NameHeadings(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({Slug(block.text())});
        cursor.mergeCharFormat(anchor);
    }
}

// The exporter writes the fonts of this machine and a rich-text widget's sizes; a browser does
// better with generic families, its own size and a readable line length.
QString ForBrowsers(QString html)
{
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")), QStringLiteral("<body>"));
    html.replace(QStringLiteral("font-family:'monospace'"), QStringLiteral("font-family:monospace"));
    html.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><title>QEL Olvane Tester - User Guide</title>"
                                "<style type=\"text/css\">"
                                "body { font-family: sans-serif; max-width: 64em; margin: 1em auto; padding: 0 1em; "
                                "line-height: 1.4; }"
                                "img { max-width: 100%; border: 1px solid #ccc; }"
                                "pre { background: #f4f5f7; padding: 0.5em; overflow-x: auto; }"
                                "table { border-collapse: collapse; }"
                                "td, th { border: 1px solid #ccc; padding: 2px 6px; }"
                                "</style>"));
    return html;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv); // fonts, which QTextDocument needs
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_guide INPUT.md OUTPUT.html\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_guide: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(in.readAll()));
    NameHeadings(document);
    const QString html = ForBrowsers(document.toHtml());
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "render_guide: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
