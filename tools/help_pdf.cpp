// Prints HTML pages, in the order given, into one PDF file: the camera plug-in's manual.
// Usage: help_pdf title output.pdf page.html...
// Each page starts on a new sheet; links between the pages become plain text.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace {

// The body of an HTML page, or the whole text when it has none.
QString PageBody(const QString& html) {
    static const QRegularExpression body("<body[^>]*>(.*)</body>",
                                         QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(html);
    return match.hasMatch() ? match.captured(1) : html;
}

QString WithoutPageLinks(QString html) {
    static const QRegularExpression link("<a href=\"[^\":#]*\\.html(#[^\"]*)?\">(.*?)</a>",
                                         QRegularExpression::DotMatchesEverythingOption);
    return html.replace(link, "\\2");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "Usage: help_pdf title output.pdf page.html...\n");
        return 2;
    }
    QString html = "<html><body>";
    for (int i = 3; i < argc; ++i) {
        QFile page(QString::fromLocal8Bit(argv[i]));
        if (!page.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "help_pdf: cannot read %s\n", argv[i]);
            return 1;
        }
        const QString body = WithoutPageLinks(PageBody(QString::fromUtf8(page.readAll())));
        html += i == 3 ? body : "<div style=\"page-break-before: always\">" + body + "</div>";
    }
    html += "</body></html>";

    QTextDocument document;
    document.setDefaultFont(QFont("Liberation Sans", 10));
    document.setDefaultStyleSheet("h1 { font-size: 16pt; } h2 { font-size: 12pt; } dt { font-weight: bold; }");
    document.setHtml(html);
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QString::fromLocal8Bit(argv[1]));
    writer.setCreator("Velmorix");
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));
    document.print(&writer);
    if (!QFile::exists(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "help_pdf: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}
