#pragma once
// The animated outline of a selection mask and the batching of short line pieces.
// TEdgePoints collects the edge pixels of a mask once per mask change; TEdgeTracer turns them, at
// the current zoom, into short segments of one of two dash phases that move as Phase grows;
// TPolyDrawer hands segments to the screen in batches instead of one call per segment.
#include <cstdint>
#include <vector>

class TQMask;

// An edge pixel: the mask's edge flags (1 left, 2 right, 4 above, 8 below empty) at (X, Y),
// row 0 at the bottom.
struct TBPoint {
    uint32_t Flags = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
};

class TEdgePoints {
public:
    void Clear() { items_.clear(); }
    void Add(int x, int y, uint32_t flags);
    // Appends every pixel with edge flags, row by row from row 0, each row from column 0.
    // A mask without data clears the list.
    void Build(const TQMask& mask);
    int Count() const { return static_cast<int>(items_.size()); }
    const std::vector<TBPoint>& Items() const { return items_; }

private:
    std::vector<TBPoint> items_;
};

// Where segments go: one call per batch. Types are PolyMoveTo (start a new piece) and PolyLineTo
// (a line from the previous point up to, not including, this one).
constexpr uint8_t PolyMoveTo = 6;
constexpr uint8_t PolyLineTo = 2;
struct TPolyPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPolyPoint&) const = default;
};
class TPolySink {
public:
    virtual ~TPolySink() = default;
    virtual void PolyDraw(const TPolyPoint* points, const uint8_t* types, int count) = 0;
};

class TPolyDrawer {
public:
    static constexpr int Capacity = 1024;
    // A batch is drawn once it holds more than this many points.
    static constexpr int FlushAbove = 1021;

    explicit TPolyDrawer(TPolySink* sink) : sink_(sink) {}

    // The sink may be replaced after a flush.
    void SetSink(TPolySink* sink) { sink_ = sink; }
    void Clear() { count_ = 0; }
    void DrawPending();
    void Flush();
    void AddSegment(int x1, int y1, int x2, int y2);

    int Count() const { return count_; }
    const TPolyPoint* Points() const { return points_; }
    const uint8_t* Types() const { return types_; }

private:
    void Append(int x, int y, uint8_t type);

    TPolySink* sink_;
    int count_ = 0;
    TPolyPoint points_[Capacity];
    uint8_t types_[Capacity] = {};
};

class TEdgeTracer {
public:
    static constexpr int MaxEntries = 216;
    // Pending entries are drained once there are more than this.
    static constexpr int DrainAbove = 199;
    static constexpr int NoContinuation = -99;

    struct TEntry {
        int X = 0;
        int Y = 0;
        int DX = NoContinuation;
        int DY = NoContinuation;
    };

    int Scale = 48;  // display scale in 48ths, set before drawing
    int Phase = 0;   // the animation step
    bool Pass = false; // false: the white dashes, true: the black ones

    void Reset() { pending_ = 0; }
    bool IsFull() const { return pending_ > DrainAbove; }
    int Pending() const { return pending_; }
    const TEntry& Entry(int i) const { return entries_[i]; }

    // The point runs of an edge pixel at the current scale.
    void AddEdgePixel(const TBPoint& point);
    // A point in scaled image coordinates, when it belongs to this pass's dashes.
    void AddPoint(int x, int y);
    // The outline of every edge point as segments of the drawer, in a paint box of width boxWidth
    // whose image row 0 lies at `bottom` and image column 0 at `xOffset` (scaled coordinates).
    void Draw(const TEdgePoints& points, TPolyDrawer& drawer, int boxWidth, int bottom, int xOffset);

private:
    void DrainTo(TPolyDrawer& drawer, int boxWidth, int bottom, int xOffset);

    int pending_ = 0;
    TEntry entries_[MaxEntries + 1];
};

// Calls point(x, y) for each point round an edge pixel at `scale` (in 48ths): scaled by the
// magnification, the empty sides are walked left (upwards), top (rightwards), right (downwards)
// and bottom (leftwards); unmagnified, the pixel's scaled position once.
template <class F> void ForEachEdgePixelPoint(const TBPoint& point, int scale, F&& f) {
    if (scale <= 48) {
        f(scale * point.X / 48, scale * point.Y / 48);
        return;
    }
    const int k = scale / 48, a = k * point.X, b = k * point.Y;
    const uint32_t flags = point.Flags;
    if (flags & 1)
        for (int i = 0; i <= k; ++i) f(a, b + i);
    if (flags & 4)
        for (int j = (flags & 1) ? 1 : 0; j <= k; ++j) f(a + j, b + k);
    if (flags & 2)
        for (int n = (flags & 4) ? k - 1 : k; n >= 0; --n) f(a + k, b + n);
    if (flags & 8)
        for (int n = (flags & 2) ? k - 1 : k; n >= 0; --n) f(a + n, b);
}
