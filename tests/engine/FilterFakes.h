/*
 * Lets a test run the catalogue's question code without windows. Constructing TInstalledFakes
 * points the global services at its own question and document-list fakes, and destroying it puts
 * the former services back. A question goes into TFakeQuestions, which logs it as a TAsked, takes
 * the next TAnswer from the queue and writes the values into the caller's fields. Two free helpers
 * fill an image with repeatable data and compare two images pixel by pixel.
 */
#pragma once
// Fakes of what the filter catalogue asks through: documents, the open-document list, the small
// question dialogs (answering from a queue, else confirming the proposals) and the processing
// dialogs; the services are installed for one test and put back afterwards.
#include "engine/StarList.h"
#include "engine/uFilMan.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace filter_test {

class TFakeDocument : public TFilterDocument {
public:
    TFakeDocument(std::string name, int number) : name_(std::move(name)), number_(number) {}
    TQImage& Image() override { return image_; }
    bool SelectionBounds(int& x1, int& x2, int& y1, int& y2) const override {
        if (Rectangle) {
            x1 = Rectangle->X1, x2 = Rectangle->X2, y1 = Rectangle->Y1, y2 = Rectangle->Y2;
            return true;
        }
        // Without a rectangle the bounds still cover the whole image, both ends included, and only
        // the result says that nothing is selected: 200 x 100 pixels give 0..199 and 0..99.
        x1 = y1 = 0;
        x2 = image_.GetWidth() - 1;
        y2 = image_.GetHeight() - 1;
        return false;
    }
    bool GetMarkPixel(int index, int& x, int& y) const override {
        if (index >= static_cast<int>(Marks.size())) return false;
        x = Marks[index].first;
        y = Marks[index].second;
        return true;
    }
    bool HasPoints() const override { return !Marks.empty(); }
    std::string ShortName() const override { return name_; }
    std::string NumberedName() const override { return "#" + std::to_string(number_) + " " + name_; }
    bool FindStars() override {
        // Attempts count even when they fail. A failure leaves the earlier stars in place, while a
        // set but empty list succeeds and leaves none.
        ++FindCount;
        if (!FoundStars) return false;
        stars_.Clear();
        for (const TStarItem& star : *FoundStars) stars_.Add(star);
        return true;
    }
    const TStarList& Stars() const override { return stars_; }
    void ClearStars() override { stars_.Clear(); }

    struct TRect {
        // Both X values come first, so {20, 60, 10, 30} spans columns 20..60 and rows 10..30.
        int X1, X2, Y1, Y2;
    };
    std::optional<TRect> Rectangle;
    std::vector<std::pair<int, int>> Marks;
    // What FindStars finds; none: it cannot run.
    std::optional<std::vector<TStarItem>> FoundStars;
    int FindCount = 0;

private:
    std::string name_;
    int number_;
    TQImage image_;
    TStarList stars_;
};

class TFakeDocuments : public TFilterDocuments {
public:
    int Count() const override { return static_cast<int>(List.size()); }
    TFilterDocument* FindByFileName(const std::string& name) override {
        // Searching from the back makes the last added document win when two share a name.
        for (auto it = List.rbegin(); it != List.rend(); ++it)
            if ((*it)->ShortName() == name) return *it;
        return nullptr;
    }
    // The pointers are not owned; a listed document must live as long as lookups can reach it.
    std::vector<TFakeDocument*> List;
};

// One question as it was asked.
struct TAsked {
    int Count = 0; // 1..3 numbers; 4 text; 5 image selection
    std::string Caption;
    std::string Unit;
    // Copies taken before the answer is applied, so they show the proposals and not the answered
    // values.
    std::vector<TAskField> Fields;
    bool Recall = false;
};

struct TAnswer {
    bool Confirmed = true;
    // Replaces the shown values in order; fewer values keep the rest.
    std::vector<double> Values;
    std::string Text;
};

class TFakeQuestions : public TFilterQuestions {
public:
    bool AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) override {
        TAskField* fields[] = {&field};
        return Answer(1, caption, unit, fields, recall);
    }
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) override {
        TAskField* fields[] = {&first, &second};
        return Answer(2, caption, "", fields, recall);
    }
    bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& f) override {
        TAskField* fields[] = {&f[0], &f[1], &f[2]};
        return Answer(3, caption, "", fields, false);
    }
    bool AskText(const std::string& caption, std::string& text, bool recall) override {
        Asked.push_back({4, caption, "", {}, recall});
        const TAnswer answer = Next();
        // A confirmed default answer replaces the text with an empty one; unlike the number
        // questions, the shown text is not kept.
        if (answer.Confirmed) text = answer.Text;
        return answer.Confirmed;
    }
    bool SelectImage(const std::string& caption, TFilterDocument*& chosen) override {
        Asked.push_back({5, caption, "", {}, false});
        const TAnswer answer = Next();
        chosen = answer.Confirmed ? Chosen : nullptr;
        return answer.Confirmed;
    }

    std::deque<TAnswer> Answers;
    std::vector<TAsked> Asked;
    TFilterDocument* Chosen = nullptr;

private:
    TAnswer Next() {
        // A default TAnswer is confirmed and has no values, which is what accepts the proposals
        // once the queue is empty.
        if (Answers.empty()) return {};
        TAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    template <size_t N>
    bool Answer(int count, const std::string& caption, const std::string& unit, TAskField* (&fields)[N], bool recall) {
        TAsked asked{count, caption, unit, {}, recall};
        for (TAskField* f : fields) asked.Fields.push_back(*f);
        Asked.push_back(asked);
        const TAnswer answer = Next();
        if (!answer.Confirmed) return false;
        // Surplus values are ignored and limits are not applied, so a test can answer outside
        // Lower..Upper.
        for (size_t i = 0; i < answer.Values.size() && i < N; ++i) fields[i]->Value = answer.Values[i];
        return true;
    }
};

// The catalogue's services with these fakes for one test, an empty undo image before and after.
class TInstalledFakes {
public:
    TInstalledFakes() : saved_(FilterServices()) {
        // The old services are already copied into saved_ here. Starting from default services
        // keeps dialog hooks installed elsewhere out of the test.
        FilterServices() = TFilterServices{};
        FilterServices().Ask = &Ask;
        FilterServices().Documents = &Documents;
        ClearUndo();
    }
    ~TInstalledFakes() {
        // This runs before Ask and Documents are destroyed, so the global services do not keep
        // pointers to dead members.
        FilterServices() = saved_;
        ClearUndo();
    }
    TInstalledFakes(const TInstalledFakes&) = delete;
    TInstalledFakes& operator=(const TInstalledFakes&) = delete;

    TFakeQuestions Ask;
    TFakeDocuments Documents;

private:
    TFilterServices saved_;
};

// Seeded values 0..1000 on every plane, with a bright round star at (10, 10).
inline void FillTestImage(TQImage& image, int width, int height, bool colour, uint32_t seed = 7) {
    image.Allocate(width, height, colour);
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        TBWImage& plane = *image.Plane(p);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The star adds 20000 at its centre and falls off with the squared distance: two
                // pixels away r2 is 4 and it adds 20000 / e, about 7358.
                const double r2 = (x - 10.0) * (x - 10.0) + (y - 10.0) * (y - 10.0);
                const float star = static_cast<float>(20000 * std::exp(-r2 / 4));
                plane.SetPixel(x, y, 100 + static_cast<float>(LcgRandom(900, seed)) + star);
            }
    }
    image.CalcMinMaxExact();
    image.CalcBackground();
}

inline void ExpectSamePixels(const TQImage& actual, const TQImage& expected, const std::string& what) {
    // A failed ASSERT leaves only this helper, and the calling test runs on. Size and colour are
    // settled first because the loops index both images by the limits of the actual one.
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth()) << what;
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight()) << what;
    ASSERT_EQ(actual.IsColor(), expected.IsColor()) << what;
    for (int p = 1; p <= actual.PlaneCount(); ++p)
        for (int y = 0; y < actual.GetHeight(); ++y)
            for (int x = 0; x < actual.GetWidth(); ++x) {
                const float a = actual.Plane(p)->GetPixel(x, y), e = expected.Plane(p)->GetPixel(x, y);
                // The comparison is exact, without tolerance; NaN needs its own case because it is
                // unequal even to itself.
                if (!(a == e || (std::isnan(a) && std::isnan(e)))) {
                    ADD_FAILURE() << what << ": plane " << p << " pixel " << x << "," << y << " is " << a
                                  << " instead of " << e;
                    // Stopping at the first difference keeps one wrong image from flooding the
                    // output with failures.
                    return;
                }
            }
}

} // namespace filter_test
