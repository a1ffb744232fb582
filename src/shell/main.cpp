#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

void printUsage() {
    QTextStream out(stdout);
    out << "Usage: dovra [--version] [--help]\n\n"
        << "Controls the brightness, contrast and colour of your displays from the tray.\n\n"
        << "Options:\n"
        << "  --version  print the version and exit\n"
        << "  --help     print this help and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::printf("dovra %s\n", DOVRA_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        std::fprintf(stderr, "dovra: unknown option %s (try --help)\n", argv[i]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dovra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOVRA_VERSION));
    return 0;
}
