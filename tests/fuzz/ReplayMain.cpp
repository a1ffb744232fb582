// Runs fuzz targets over stored inputs, so that every input that once broke a
// decoder stays a test of the normal build:
//   dovra_fuzz_replay <target> <file or directory>...
//   dovra_fuzz_replay --write-seeds <dir>          (the corpus' encoder-made seeds)
//   dovra_fuzz_replay --write-reproducers <dir>    (large inputs, made at test time)

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "FuzzSupport.h"
#include "Inputs.h"

#define DOVRA_FUZZ_TARGET(name) extern "C" int dovraFuzz_##name(const uint8_t*, size_t);
#include "FuzzTargets.inc"
#undef DOVRA_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const Target kTargets[] = {
#define DOVRA_FUZZ_TARGET(name) {#name, dovraFuzz_##name},
#include "FuzzTargets.inc"
#undef DOVRA_FUZZ_TARGET
};

QStringList inputsUnder(const QString& path) {
    if (QFileInfo(path).isFile()) return {path};
    QStringList files;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return dovra::fuzz::writeSeeds(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-reproducers") == 0)
        return dovra::fuzz::writeReproducers(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <file or directory>...\n", argv[0]);
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        for (const QString& path : inputsUnder(QString::fromLocal8Bit(argv[i]))) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "%s: %s\n", target->name, qPrintable(path));
            target->run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            ++count;
        }
    }
    std::printf("%s: %d inputs replayed\n", target->name, count);
    // An empty corpus would make the test pass without testing anything.
    return count > 0 ? 0 : 1;
}
