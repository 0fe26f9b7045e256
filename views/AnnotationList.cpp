#include "views/AnnotationList.h"

#include "core/LibNumeric.h"

#include <algorithm>

template <class Predicate> bool TAnnotationList::RemoveIf(Predicate pick) {
    const size_t before = items_.size();
    std::erase_if(items_, [&](const std::unique_ptr<TAnnotation>& a) {
        if (!pick(*a)) return false;
        if (a.get() == remembered_) remembered_ = nullptr;
        return true;
    });
    cursor_ = -1;
    return items_.size() != before;
}

void TAnnotationList::Clear() {
    if (!items_.empty()) Modified = true;
    items_.clear();
    remembered_ = nullptr;
    cursor_ = -1;
}

bool TAnnotationList::Next() {
    if (cursor_ < Count()) ++cursor_;
    return cursor_ < Count();
}

TAnnotation* TAnnotationList::Current() const {
    return cursor_ >= 0 && cursor_ < Count() ? Item(cursor_) : nullptr;
}

void TAnnotationList::Add(std::unique_ptr<TAnnotation> annotation) {
    items_.push_back(std::move(annotation));
    Modified = true;
}

void TAnnotationList::DeleteSelected() {
    if (RemoveIf([](const TAnnotation& a) { return a.Selected; })) Modified = true;
}

void TAnnotationList::DeleteOutside(int w, int h) {
    if (RemoveIf([w, h](const TAnnotation& a) { return !AnnotRectTouchesImage(a.Rect, w, h); })) Modified = true;
}

void TAnnotationList::DeleteLast() {
    if (items_.empty()) return;
    if (items_.back().get() == remembered_) remembered_ = nullptr;
    items_.pop_back();
    cursor_ = -1;
    Modified = true;
}

void TAnnotationList::CopyTo(TAnnotationList& target) const {
    if (&target == this) return;
    target.Clear();
    for (const auto& a : items_) target.Add(a->Clone());
}

void TAnnotationList::MergeInto(TAnnotationList& target) const {
    if (&target == this) return;
    for (const auto& a : items_) {
        const auto same = std::find_if(target.items_.begin(), target.items_.end(),
                                       [&](const std::unique_ptr<TAnnotation>& t) { return t->Rect == a->Rect; });
        if (same == target.items_.end()) {
            target.Add(a->Clone());
        } else {
            a->AssignTo(**same);
            (*same)->Selected = false;
            target.Modified = true;
        }
    }
}

bool TAnnotationList::LoadFromStrings(const std::vector<std::string>& lines) {
    Clear();
    bool complete = true;
    for (const std::string& line : lines) {
        auto annotation = std::make_unique<TAnnotation>();
        if (complete) complete = annotation->ParseLine(line);
        Add(std::move(annotation));
    }
    Modified = false;
    return complete;
}

void TAnnotationList::SaveToStrings(std::vector<std::string>& lines) const {
    lines.clear();
    for (const auto& a : items_) lines.push_back(a->FormatLine());
}

void TAnnotationList::AvoidOverlap(TAnnotation& annotation) {
    for (const auto& other : items_) {
        if (other.get() == &annotation || !AnnotRectNearlyEqual(other->Rect, annotation.Rect)) continue;
        AnnotRectOffset(annotation.Rect, 6, -6);
        Modified = true;
    }
}

TAnnotation* TAnnotationList::Selected() const {
    for (const auto& a : items_)
        if (a->Selected) return a.get();
    return nullptr;
}

void TAnnotationList::SelectOnly(const TAnnotation* annotation) {
    for (const auto& a : items_) a->Selected = a.get() == annotation;
}

void TAnnotationList::Select(TAnnotation* annotation) {
    SelectOnly(annotation);
    remembered_ = annotation;
}

void TAnnotationList::SelectAt(int x, int y) {
    double bestDistance = 1e9;
    TAnnotation* best = nullptr;
    for (const auto& a : items_) {
        if (!AnnotRectContains(a->Rect, x, y)) {
            a->Selected = false;
            continue;
        }
        double distance = AnnotRectCenterDistance(a->Rect, x, y);
        if (a->Selected) {
            a->Selected = false;
            if (AnnotRectNearestCorner(a->Rect, x, y) != 0) distance = 3.0;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = a.get();
        }
    }
    if (best) {
        best->Selected = true;
        remembered_ = best;
    }
}

int TAnnotationList::SelectedIndex() const {
    for (int i = Count() - 1; i >= 0; --i)
        if (Item(i)->Selected) return i;
    return -1;
}

int TAnnotationList::IndexOf(const TAnnotation* annotation) const {
    for (int i = 0; i < Count(); ++i)
        if (Item(i) == annotation) return i;
    return -1;
}

void TAnnotationList::SelectPrevious() {
    if (IsEmpty()) return;
    const int index = SelectedIndex();
    if (index < 0) return SelectLast();
    SelectOnly(Item(index > 0 ? index - 1 : Count() - 1));
}

void TAnnotationList::SelectNext() {
    if (IsEmpty()) return;
    const int index = SelectedIndex();
    if (index < 0) return SelectLast();
    SelectOnly(Item(index + 1 < Count() ? index + 1 : 0));
}

void TAnnotationList::SelectLast() {
    if (!IsEmpty()) Select(Last());
}

void TAnnotationList::Reselect() {
    if (remembered_ && IndexOf(remembered_) >= 0) Select(remembered_);
    else SelectLast();
}

void TAnnotationList::BringToFront(TAnnotation* annotation) {
    const int index = IndexOf(annotation);
    if (index < 0) return;
    std::rotate(items_.begin() + index, items_.begin() + index + 1, items_.end());
    cursor_ = -1;
    Modified = true;
}

void TAnnotationList::SendToBack(TAnnotation* annotation) {
    const int index = IndexOf(annotation);
    if (index < 0) return;
    std::rotate(items_.begin(), items_.begin() + index, items_.begin() + index + 1);
    cursor_ = -1;
    Modified = true;
}

void TAnnotationList::FlipHorizontal(int w) {
    for (const auto& a : items_) {
        a->Rect.X1 = w - a->Rect.X1 - 1;
        a->Rect.X2 = w - a->Rect.X2 - 1;
    }
}

void TAnnotationList::FlipVertical(int h) {
    for (const auto& a : items_) {
        a->Rect.Y1 = h - a->Rect.Y1 - 1;
        a->Rect.Y2 = h - a->Rect.Y2 - 1;
    }
}

void TAnnotationList::Offset(int dx, int dy) {
    for (const auto& a : items_) AnnotRectOffset(a->Rect, dx, dy);
}

void TAnnotationList::Crop(int w, int h, int dx, int dy) {
    Offset(dx, dy);
    DeleteOutside(w, h);
}

void TAnnotationList::Scale(double sx, double sy) {
    for (const auto& a : items_) {
        AnnotRectScale(a->Rect, sx, sy);
        a->FontSize = static_cast<int32_t>(SafeRound(a->FontSize * (sx + sy) * 0.5));
    }
}
