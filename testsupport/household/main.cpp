// zelvano-household: writes the household document ([--seed N] [--scale K]
// OUTPUT.zdb), the one every screen's tests, screenshots and benches use, for a
// person to open in the program.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "ZVHouseholdData.h"
#include "platform/QBError.h"

namespace {

// The tests of this program compare these codes, as scripts may, so their values have to stay.
constexpr int ExitWritten = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr char Usage[] = "usage: zelvano-household [--seed N] [--scale K] OUTPUT.zdb\n"
                         "  --seed N   the generator's seed, a non-negative integer (default 1)\n"
                         "  --scale K  multiplies the 2,500 transactions, 1 to 1000 (default 1)\n";

struct Arguments {
    ZVHouseholdData::Options options;
    QString output;
};

enum class Parsed { Run, Help, Bad };

// Moves i on to the option's value, so the caller's loop continues behind it. Gives nothing when
// the list ends there or the text is not a number that fits 64 unsigned bits.
std::optional<quint64> numberAfter(const QStringList& list, qsizetype& i)
{
    if (++i >= list.size())
        return std::nullopt;
    bool ok = false;
    const quint64 value = list[i].toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Reads from left to right and stops at the first help option or bad argument. The arguments are
// filled on the way, so they may be used only when the result is Run; an option given twice keeps
// its last value.
Parsed parseArguments(const QStringList& list, Arguments& arguments)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& argument = list[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Parsed::Help;
        if (argument == QLatin1String("--seed")) {
            const std::optional<quint64> seed = numberAfter(list, i);
            if (!seed)
                return Parsed::Bad;
            arguments.options.seed = *seed;
        } else if (argument == QLatin1String("--scale")) {
            const std::optional<quint64> scale = numberAfter(list, i);
            // The range is checked in 64 bits, before the conversion to int could turn a huge
            // number into a small one.
            if (!scale || *scale < 1 || *scale > 1000)
                return Parsed::Bad;
            arguments.options.scale = int(*scale);
        } else if (argument.startsWith(QLatin1Char('-')) || !arguments.output.isEmpty()) {
            // Reached by an unknown option or a second output name. A file name that begins with a
            // dash has to be given as ./-name.
            return Parsed::Bad;
        } else {
            arguments.output = argument;
        }
    }
    return arguments.output.isEmpty() ? Parsed::Bad : Parsed::Run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvano-household"));
    QStringList list = QCoreApplication::arguments();
    // The first entry is the program's own name, which would otherwise be taken for the output
    // file.
    list.removeFirst();
    Arguments arguments;
    switch (parseArguments(list, arguments)) {
    case Parsed::Help:
        std::fputs(Usage, stdout);
        return ExitWritten;
    case Parsed::Bad:
        std::fputs(Usage, stderr);
        return ExitUsage;
    case Parsed::Run:
        break;
    }
    QBError error;
    if (!ZVHouseholdData::write(arguments.output, arguments.options, &error)) {
        std::fprintf(stderr, "zelvano-household: %s\n", error.message().toLocal8Bit().constData());
        return ExitFailed;
    }
    return ExitWritten;
}
