#include <gtest/gtest.h>

#include <random>
#include <string>

#include "export/ZVExportLine.h"

// Random texts, cuts and repeats of its own units, each also made on a plain string: the line
// holds the same units after every step, through every growth of its room.
TEST(ZVExportLineTest, RandomTextsCutsAndRepeatsMakeThePlainStringsUnits)
{
    std::mt19937 random(7);
    ZVExportLine line;
    std::u16string model;
    auto randomText = [&](size_t size) {
        std::u16string text(size, u'\0');
        for (char16_t& unit : text)
            unit = char16_t(u'a' + random() % 26);
        return text;
    };
    for (int step = 0; step < 20000; ++step) {
        switch (random() % 7) {
        case 0: {
            // Long texts now and then, past any room held so far.
            const std::u16string text = randomText(random() % 8 == 0 ? random() % 3000 : random() % 20);
            line.append(QStringView(text));
            model += text;
            break;
        }
        case 1: {
            const auto unit = char16_t(u'0' + random() % 10);
            line.append(unit);
            model += unit;
            break;
        }
        case 2: {
            // Room asked for more than is written.
            const size_t asked = random() % 64;
            const size_t written = asked == 0 ? 0 : random() % asked;
            const std::u16string text = randomText(written);
            char16_t* at = line.room(asked);
            line.grow(std::copy(text.begin(), text.end(), at));
            model += text;
            break;
        }
        case 3: {
            const size_t size = random() % (model.size() + 10);
            line.truncate(size);
            model.resize(std::min(model.size(), size));
            break;
        }
        case 4: {
            if (model.empty())
                break;
            const size_t begin = random() % model.size();
            const size_t end = begin + random() % (model.size() - begin + 1);
            line.appendOwn(begin, end);
            model += model.substr(begin, end - begin);
            break;
        }
        case 5: {
            // Rewritten in place.
            if (model.empty())
                break;
            const size_t at = random() % model.size();
            *line.at(at) = u'#';
            model[at] = u'#';
            break;
        }
        default:
            if (random() % 20 == 0) {
                line.clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(line.size(), model.size()) << "step " << step;
        ASSERT_TRUE(line.view() == QStringView(model)) << "step " << step;
    }
}
