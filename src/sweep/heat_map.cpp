/*
 * Turns the counts of a sweep's cells into a picture: a coloured grid for recognition, a second
 * one for alarms if some cell has injected faults, a colour bar beside each, and a legend below. A
 * cell is first reduced to a share and short texts, where a share of -1 means nothing to rate.
 * LayOut then measures and places what lies outside the cells, and Draw paints that layout. The
 * PNG, the SVG and the reported boxes all start from Measure, so they agree. Draw reads the cells
 * again, so the map must not change in between.
 */
#include "sweep/heat_map.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>

#include "shell/measured.h"
#include "shell/rounding.h"
#include "shell/text_format.h"
#include "sweep/cairo_picture.h"
#include "sweep/rate_interval.h"

namespace orvo {

namespace {

// The lengths here are pixels in the PNG and points in the SVG.
constexpr double kCell = 48;
constexpr double kLeft = 84;          // row values and their axis title
constexpr double kMargin = 12;        // around the picture's texts
constexpr double kHeaderBottom = 72;  // below the title, what the cells pool and the verdict
constexpr double kBarGap = 28;        // grid (or the labels below it) to colour bar
constexpr double kBarWidth = 18;
constexpr double kCaptionOffset = 58;  // bar's right edge to its caption's baseline
// Taller than a grid of three rows (3 x 48 = 144), so with up to three rows the bar reaches below
// the grid.
constexpr double kMinBarHeight = 150;
constexpr double kBelowGrid = 52;  // speeds and their axis title
constexpr double kMinWidth = 640;
constexpr double kLegendLine = 18;
constexpr double kSwatch = 13;
constexpr double kSmallMark = 9;  // the side of the corner triangle of a rate on a small sample
const char* const kFont = "DejaVu Sans";

// The kinds of a status other than ok, in the order the legend lists them, with what they mean.
struct TKindText {
  // Serves both as the key into THeatCell::NotOk and as the label shown in the cell, so the two
  // must stay spelled alike.
  const char* Kind;
  const char* Meaning;
};
// The order matters beyond the legend: HeatMapVerdict lists its counts in it, and CellText settles
// ties by it.
constexpr TKindText kKinds[] = {
    {"not recognised", "the train was not accepted on a channel, or no motion was measured"},
    {"failed", "a stage failed or the run ended without a result; its log in sweep-logs says why"},
    {"refused", "the train did not fit into the memory available"},
    {"timeout", "the run was ended at its time limit"},
    {"killed", "a signal ended the run"},
};

using TSurface = TCairoSurface;
using TContext = TCairoContext;

// Fifteen significant digits without trailing zeros: 7 gives "7" and 0.1 gives "0.1", not the
// binary remainder.
std::string Number(double Value) {
  return Format("%.15g", Value);
}

// "1-15", "1, 7, 20", "1-3, 7": runs of three or more consecutive whole numbers as ranges; a
// list of more than MaxPieces pieces keeps its first three and its last ("3, 17, 40, …, 9871").
std::string ValueList(const std::vector<double>& Values, size_t MaxPieces = SIZE_MAX) {
  std::vector<std::string> Pieces;
  for (size_t i = 0; i < Values.size();) {
    size_t j = i;
    // The floor test keeps fractions out of ranges: 0.5, 1.5, 2.5 differ by one as well, but
    // "0.5-2.5" would read as a continuous span.
    while (j + 1 < Values.size() && Values[j] == std::floor(Values[j]) &&
           Values[j + 1] == Values[j] + 1)
      ++j;
    // Two neighbours such as 1, 2 stay separate pieces. For 1, 2, 3, 7 the first pass ends with i
    // = 0, j = 2 and gives "1-3", the next gives "7".
    if (j >= i + 2) {
      Pieces.push_back(Number(Values[i]) + "-" + Number(Values[j]));
    } else {
      for (size_t k = i; k <= j; ++k) Pieces.push_back(Number(Values[k]));
    }
    i = j + 1;
  }
  // The limit counts pieces, not values, so a range counts as one. It is at least 4, so there are
  // five or more pieces here and the erase below has one or more to remove. With MaxPieces 8, nine
  // pieces become three, the ellipsis and the last.
  if (Pieces.size() > std::max<size_t>(MaxPieces, 4)) {
    Pieces.erase(Pieces.begin() + 3, Pieces.end() - 1);
    Pieces.insert(Pieces.end() - 1, "\u2026");
  }
  std::string Text;
  for (const std::string& P : Pieces) Text += (Text.empty() ? "" : ", ") + P;
  return Text;
}

// Whole numbers are held exactly by a double, so the range test works as before. No limit is
// passed, so this list is not shortened.
std::string ValueList(const std::vector<int>& Values) {
  return ValueList(std::vector<double>(Values.begin(), Values.end()));
}

// "50%": 100 % and 0 % only when they hold exactly (199 of 200 is 99 %, not a rounded 100 %).
std::string PercentText(int k, int n) {
  // n must be above 0; the callers test that first. The two limits cannot conflict, as k above 0
  // and below n needs n of at least 2. For 1 of 1000 the share is 0.1 %, and the lower limit shows
  // it as 1%.
  int Percent = RoundToInt(100.0 * k / n);
  if (k < n) Percent = std::min(Percent, 99);
  if (k > 0) Percent = std::max(Percent, 1);
  return Format("%d%%", Percent);
}

std::string Counted(int Count, const char* One, const char* Many) {
  return Format("%d %s", Count, Count == 1 ? One : Many);
}

void Font(cairo_t* Cr, double Size, bool Bold = false) {
  cairo_select_font_face(Cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Cr, Size);
}

// Measures in the font now set on Cr, so Font has to be called first. The advance is used rather
// than the inked width, so spaces count too.
double TextWidth(cairo_t* Cr, const std::string& Text) {
  cairo_text_extents_t E;
  cairo_text_extents(Cr, Text.c_str(), &E);
  return E.x_advance;
}

void Colour(cairo_t* Cr, double Grey) {
  cairo_set_source_rgb(Cr, Grey, Grey, Grey);
}

void Colour(cairo_t* Cr, const std::array<uint8_t, 3>& C) {
  cairo_set_source_rgb(Cr, C[0] / 255.0, C[1] / 255.0, C[2] / 255.0);
}

// A text as the layout places it: its left end on the baseline at (X, Y), in its font, and the
// box it takes (its advance across, the font's ascent above and descent below the baseline).
struct TText {
  std::string Text;
  // Size and Bold are kept with the position because the text is shown later on another context,
  // where the font must be set again.
  double X = 0, Y = 0, Size = 11;
  bool Bold = false;
  THeatBox Box;
};

// Places Text with its reference point at x: Align 0 left, 0.5 centred, 1 right; y the baseline.
TText Placed(cairo_t* Cr, const std::string& Text, double x, double y, double Size, bool Bold,
             double Align = 0) {
  // The font stays set on Cr afterwards. The box takes its height from the font, not from the
  // letters, so texts of one size and weight have boxes of equal height.
  Font(Cr, Size, Bold);
  cairo_font_extents_t F;
  cairo_font_extents(Cr, &F);
  const double W = TextWidth(Cr, Text);
  // Show draws from the left end, so the alignment is resolved here: a text 40 wide, centred at
  // 100, starts at 80.
  TText T{Text, x - Align * W, y, Size, Bold, {}};
  T.Box = {T.X, y - F.ascent, T.X + W, y + F.descent};
  return T;
}

// Paints in the current colour, which the caller sets beforehand.
void Show(cairo_t* Cr, const TText& T) {
  Font(Cr, T.Size, T.Bold);
  cairo_move_to(Cr, T.X, T.Y);
  cairo_show_text(Cr, T.Text.c_str());
}

// Text centred at x on baseline y, its font made smaller (down to 6) until it fits Width.
void Fitted(cairo_t* Cr, const std::string& Text, double x, double y, double Size, bool Bold,
            double Width) {
  // The size falls in steps of 0.5 and stops at 6, so a very long text can still be wider than
  // Width. The width is measured again after the loop to centre the text at its final size.
  Font(Cr, Size, Bold);
  while (Size > 6 && TextWidth(Cr, Text) > Width) Font(Cr, Size -= 0.5, Bold);
  cairo_move_to(Cr, x - TextWidth(Cr, Text) / 2, y);
  cairo_show_text(Cr, Text.c_str());
}

THeatBox Union(const THeatBox& A, const THeatBox& B) {
  return {std::min(A.X0, B.X0), std::min(A.Y0, B.Y0), std::max(A.X1, B.X1), std::max(A.Y1, B.Y1)};
}

// A light grey box with dark diagonal hatching: a cell without a run that ended ok.
void Hatched(cairo_t* Cr, double x, double y, double w, double h) {
  // The clip cuts the strokes off at the box. The restore lifts it again, and brings back the
  // caller's colour and line width.
  cairo_save(Cr);
  cairo_rectangle(Cr, x, y, w, h);
  cairo_clip(Cr);
  Colour(Cr, 0.86);
  cairo_paint(Cr);
  Colour(Cr, 0.62);
  cairo_set_line_width(Cr, 1.2);
  // Strokes rise from the bottom edge to the top, moving h to the right. Starting at -h covers the
  // upper left corner, which strokes from d = 0 on would leave bare.
  for (double d = -h; d < w; d += 7) {
    cairo_move_to(Cr, x + d, y + h);
    cairo_line_to(Cr, x + d + h, y);
  }
  cairo_stroke(Cr);
  cairo_restore(Cr);
}

void Outlined(cairo_t* Cr, double x, double y, double w, double h) {
  Colour(Cr, 0.55);
  cairo_set_line_width(Cr, 1);
  // A line of width 1 is centred on its path, so the half pixel inset makes it fill whole pixels
  // and keeps it inside the box.
  cairo_rectangle(Cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(Cr);
}

// The mark of a rate on fewer than kSmallSample runs: a triangle in the top right corner of the
// box ending at (Right, Top).
void SmallSampleMark(cairo_t* Cr, double Right, double Top) {
  // Filled in the current colour, so the caller sets one that stands out from the box.
  cairo_move_to(Cr, Right - kSmallMark, Top);
  cairo_line_to(Cr, Right, Top);
  cairo_line_to(Cr, Right, Top + kSmallMark);
  cairo_close_path(Cr);
  cairo_fill(Cr);
}

// Words of Line broken into lines no wider than Width in the current font.
std::vector<std::string> Wrapped(cairo_t* Cr, const std::string& Line, double Width) {
  std::vector<std::string> Lines;
  std::string Current, Word;
  // Adds the finished word to the current line, or starts a new line with it if the two together
  // are too wide. Repeated spaces leave Word empty and are dropped. A word wider than Width gets a
  // line of its own and is not broken.
  auto Flush = [&] {
    if (Word.empty()) return;
    const std::string Joined = Current.empty() ? Word : Current + " " + Word;
    if (!Current.empty() && TextWidth(Cr, Joined) > Width) {
      Lines.push_back(Current);
      Current = Word;
    } else {
      Current = Joined;
    }
    Word.clear();
  };
  for (char Ch : Line) {
    if (Ch == ' ')
      Flush();
    else
      Word += Ch;
  }
  // The last word has no space after it, so it is still pending here.
  Flush();
  if (!Current.empty()) Lines.push_back(Current);
  return Lines;
}

// What one cell of a map shows: a rate on the colour scale with its sample (and a note), or a
// hatched cell labelled with what became of its runs, or a white one (nothing to rate).
struct TCellView {
  enum { cvRate, cvHatched, cvBlank } Kind = cvBlank;
  // The share of the colour scale, 0 to 1; -1 where there is nothing to rate.
  double Share = -1;
  std::string Main, Sample, Note;
  bool Small = false;  // a rate on fewer than kSmallSample runs or faults
};

enum TPanelKind { pkRecognition, pkDetection };

// With 10 runs, 8 of them ok and 6 fully recognised, the share is 0.75 and the texts are "75%",
// "6/8" and "+2 not ok". Runs of which none ended ok make a hatched cell, and no runs at all a
// blank one.
TCellView RecognitionView(const THeatCell& Cell) {
  TCellView V;
  V.Main = CellText(Cell);
  V.Sample = CellSample(Cell);
  // Must come before the share test: a cell without runs has the share -1 too and would be
  // hatched.
  if (Cell.Runs == 0) return V;
  V.Share = CellShare(Cell);
  if (V.Share < 0) {
    V.Kind = TCellView::cvHatched;
    return V;
  }
  V.Kind = TCellView::cvRate;
  V.Note = CellNote(Cell);
  // The sample is the runs that ended ok, since the share is taken of those and not of Cell.Runs.
  V.Small = Cell.Ok < kSmallSample;
  return V;
}

// This map has no hatched cells. Without faults the cell stays blank, and its main text tells why.
TCellView DetectionView(const THeatCell& Cell) {
  TCellView V;
  V.Main = DetectionText(Cell);
  V.Share = DetectionShare(Cell);
  if (V.Share < 0) return V;
  V.Kind = TCellView::cvRate;
  V.Sample = DetectionSample(Cell);
  if (Cell.NotJudged > 0) V.Note = Format("%d not judged", Cell.NotJudged);
  // The sample here is the faults, not the runs, because one run may add several faults or none.
  V.Small = Cell.Faults < kSmallSample;
  return V;
}

// The drawing and the legend's checks both ask here, so that the legend explains the cells as they
// are painted.
TCellView ViewOf(TPanelKind Kind, const THeatCell& Cell) {
  return Kind == pkRecognition ? RecognitionView(Cell) : DetectionView(Cell);
}

// One map of the picture: its grid, its colour bar with the ticks' labels and its caption.
struct TPanel {
  TPanelKind Kind = pkRecognition;
  // BarX and BarH describe the coloured strip alone.
  double GridTop = 0, BarX = 0, BarH = 0;
  // Bar encloses the strip together with its tick labels and caption, so that the layout can keep
  // other things clear of it.
  THeatBox Grid, Bar;
  std::vector<TText> Ticks;
  std::string Caption;
  double CaptionX = 0, CaptionY = 0;  // the centre of the caption, which reads upward
};

// One entry of the legend below the maps: a swatch (or none) and its lines.
struct TLegendEntry {
  // The lines of an entry are kept in TLayout::Texts; what is kept here is the swatch and its
  // place.
  enum { swNone, swHatched, swBlank, swSmall } Swatch = swNone;
  double SwatchTop = 0;
};

// Filled by LayOut and read by Draw and HeatMapLayout. The texts inside the cells are missing
// because DrawCell fits them while painting.
struct TLayout {
  double Width = 0, Height = 0, GridW = 0, GridH = 0;
  std::vector<TPanel> Panels;
  std::vector<TText> Texts;  // every text outside the cells and the colour bars
  std::vector<TLegendEntry> Legend;
};

// Test is a plain function pointer, so a lambda passed here cannot capture anything.
bool AnyCell(const THeatMap& Map, TPanelKind Kind, bool (*Test)(const TCellView&)) {
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row)
      if (Test(ViewOf(Kind, C))) return true;
  return false;
}

// The axes, the grid and the colour bar of one map whose grid starts at GridTop.
TPanel LayOutPanel(cairo_t* Cr, const THeatMap& Map, TPanelKind Kind, double GridTop, double GridW,
                   double GridH, std::vector<TText>& Texts) {
  // The axis texts go into the shared list Texts, while the tick labels stay with the panel.
  TPanel P;
  P.Kind = Kind;
  P.GridTop = GridTop;
  P.Grid = {kLeft, GridTop, kLeft + GridW, GridTop + GridH};
  // The rows' title right-aligned over their values, or from the left edge where it is longer.
  const std::string RowTitle =
      Map.RowUnit.empty() ? Map.RowTitle : Map.RowTitle + ", " + Map.RowUnit;
  // Set before measuring, as TextWidth uses the current font. A title of up to 64 ends at 76 when
  // right-aligned, so it starts at 12 or later, inside the margin.
  Font(Cr, 12, true);
  if (TextWidth(Cr, RowTitle) <= kLeft - 20)
    Texts.push_back(Placed(Cr, RowTitle, kLeft - 8, GridTop - 8, 12, true, 1));
  else
    Texts.push_back(Placed(Cr, RowTitle, kMargin, GridTop - 8, 12, true));
  for (size_t r = 0; r < Map.Rows.size(); ++r)
    Texts.push_back(
        Placed(Cr, r < Map.RowLabels.size() ? Map.RowLabels[r] : std::to_string(Map.Rows[r]),
               kLeft - 8, GridTop + kCell * (static_cast<double>(r) + 0.5) + 4, 11, false, 1));
  // Below the grid: the speeds and their title; the colour bar stands right of all of them.
  double Right = kLeft + GridW;
  // Right follows the furthest right end of the texts below the grid, since a wide last label can
  // pass the grid's edge.
  for (size_t c = 0; c < Map.Columns.size(); ++c) {
    Texts.push_back(Placed(Cr, std::to_string(Map.Columns[c]),
                           kLeft + kCell * (static_cast<double>(c) + 0.5), GridTop + GridH + 16, 11,
                           false, 0.5));
    Right = std::max(Right, Texts.back().Box.X1);
  }
  // On a narrow grid the title would stick out on both sides if centred, so it starts at the
  // grid's left edge and runs past the right one.
  const std::string SpeedTitle = "train speed, pixels per frame";
  Font(Cr, 12, true);
  Texts.push_back(
      TextWidth(Cr, SpeedTitle) <= GridW
          ? Placed(Cr, SpeedTitle, kLeft + GridW / 2, GridTop + GridH + 38, 12, true, 0.5)
          : Placed(Cr, SpeedTitle, kLeft, GridTop + GridH + 38, 12, true));
  Right = std::max(Right, Texts.back().Box.X1);

  // The colour scale: 0 % at the bottom, 100 % at the top, ticks every 25 %.
  P.BarX = Right + kBarGap;
  // At least as tall as the grid, and never below the minimum, so that the five tick labels keep
  // their distance.
  P.BarH = std::max(GridH, kMinBarHeight);
  P.Bar = {P.BarX, GridTop, P.BarX + kBarWidth + 4, GridTop + P.BarH};
  // y grows downward, so t = 0 lies at the bottom edge and t = 4 at the top; "75%" stands a
  // quarter of the height below the top. The 4 added lowers the baseline to centre the digits on
  // the tick.
  for (int t = 0; t <= 4; ++t) {
    P.Ticks.push_back(Placed(Cr, Format("%d%%", 25 * t), P.BarX + kBarWidth + 7,
                             GridTop + P.BarH * (1.0 - t / 4.0) + 4, 10, false));
    P.Bar = Union(P.Bar, P.Ticks.back().Box);
  }
  P.Caption = Kind == pkRecognition ? "fully recognised" : "faults detected";
  P.CaptionX = P.BarX + kBarWidth + kCaptionOffset;
  P.CaptionY = GridTop + P.BarH / 2;
  // Measured lying flat around the origin. The turn takes a point (x, y) to (CaptionX + y,
  // CaptionY - x), so the flat box's vertical extent becomes the horizontal one, and its left and
  // right ends swap into bottom and top.
  const TText Caption = Placed(Cr, P.Caption, 0, 0, 11, true, 0.5);  // turned a quarter left:
  P.Bar = Union(P.Bar, {P.CaptionX + Caption.Box.Y0, P.CaptionY - Caption.Box.X1,
                        P.CaptionX + Caption.Box.Y1, P.CaptionY - Caption.Box.X0});
  return P;
}

// Works from top to bottom: header, maps, then legend. The width has to be settled before the
// legend, which is wrapped to it, and the height comes last.
TLayout LayOut(cairo_t* Cr, const THeatMap& Map) {
  TLayout L;
  L.GridW = kCell * static_cast<double>(Map.Columns.size());
  L.GridH = kCell * static_cast<double>(Map.Rows.size());
  L.Texts.push_back(Placed(Cr, HeatMapTitle(Map), kMargin, 24, 15, true));
  L.Texts.push_back(Placed(Cr, HeatMapPooling(Map), kMargin, 44, 12, false));
  L.Texts.push_back(Placed(Cr, HeatMapVerdict(Map), kMargin, 64, 13, false));
  double Top = kHeaderBottom;
  std::vector<TPanelKind> Kinds = {pkRecognition};
  // Without a single injected fault the second map would hold no rate, so it is left out with its
  // headings.
  if (HasDetectionMap(Map)) Kinds.push_back(pkDetection);
  for (TPanelKind Kind : Kinds) {
    if (Kind == pkDetection) {
      L.Texts.push_back(
          Placed(Cr, "Hot axles: the injected faults detected", kMargin, Top + 18, 13, true));
      L.Texts.push_back(Placed(Cr, DetectionVerdict(Map), kMargin, Top + 38, 12, false));
      // Moves past the two heading lines; the 24 added for the grid's top then leaves room for the
      // title above the rows.
      Top += 46;
    }
    L.Panels.push_back(LayOutPanel(Cr, Map, Kind, Top + 24, L.GridW, L.GridH, L.Texts));
    const TPanel& P = L.Panels.back();
    // The next part starts below both the speed title and the bar. With one row the grid part ends
    // 48 + 52 = 100 below GridTop, but the bar needs at least 150 + 10, so the bar decides.
    Top = std::max(P.GridTop + L.GridH + kBelowGrid, P.Bar.Y1 + 10);
  }
  // The widest text or bar widens the picture beyond its minimum, so nothing placed so far is cut
  // off on the right.
  L.Width = kMinWidth;
  for (const TText& T : L.Texts) L.Width = std::max(L.Width, T.Box.X1 + kMargin);
  for (const TPanel& P : L.Panels) L.Width = std::max(L.Width, P.Bar.X1 + 2 * kMargin);

  // The legend below: what a cell holds and what each other kind of cell means.
  double y = Top + 10;
  // Adds one legend entry at y and moves y below it. Text beside a swatch starts at 12 + 26 + 12 =
  // 50, and wrapped lines keep that indent.
  auto Entry = [&](decltype(TLegendEntry::Swatch) Swatch, const std::string& Line) {
    const double x = kMargin + (Swatch == TLegendEntry::swNone ? 0 : 2 * kSwatch + 12);
    // Wrapped measures in the current font, so this has to match the size and weight given to
    // Placed below.
    Font(Cr, 11);
    // y is the baseline of the first line; a swatch 13 high, starting 11 above it, sits level with
    // the text.
    L.Legend.push_back({Swatch, y - 11});
    for (const std::string& Part : Wrapped(Cr, Line, L.Width - kMargin - x)) {
      L.Texts.push_back(Placed(Cr, Part, x, y, 11, false));
      y += kLegendLine;
    }
    y += 4;
  };
  Entry(TLegendEntry::swNone,
        "Each cell: the share of the runs of that speed and " +
            (Map.RowTitle == "wagons" ? std::string("wagon count") : Map.RowTitle) +
            " that ended ok and were fully recognised on both channels (every ideal axle found, "
            "no phantom axle, every wagon and axle number and the counted wagon types right), and "
            "under it k/n: k runs fully recognised of the n that ended ok. Runs that did not end "
            "ok are not counted.");
  auto Small = [](const TCellView& V) { return V.Small; };
  if (AnyCell(Map, pkRecognition, Small) ||
      (HasDetectionMap(Map) && AnyCell(Map, pkDetection, Small)))
    Entry(TLegendEntry::swSmall,
          Format("corner mark: the rate stands on fewer than %d runs (on the faults' map, fewer "
                 "than %d faults); on so few it can move far on other seeds: ",
                 kSmallSample, kSmallSample) +
              RateIntervalText(9, 10) + " is 9 of 10 with its 95 % Wilson interval.");
  // A set, so that a label found in many cells is explained once. The strings come from CellText
  // and are compared with the kinds below.
  std::set<std::string> Labels;  // the labels of the hatched cells
  bool NotRun = false, NotOkNote = false;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) {
      if (RecognitionView(C).Kind == TCellView::cvHatched) Labels.insert(CellText(C));
      NotRun = NotRun || C.Runs == 0;
      NotOkNote = NotOkNote || !CellNote(C).empty();
    }
  for (const TKindText& K : kKinds)
    if (Labels.count(K.Kind))
      Entry(TLegendEntry::swHatched, std::string(K.Kind) + ": no run of the cell ended ok, most " +
                                         "of them because " + K.Meaning +
                                         "; under it the cell's runs.");
  if (NotOkNote)
    Entry(TLegendEntry::swNone,
          "+n not ok: n runs of the cell did not end ok (see sweep.tsv); the share counts the "
          "others only.");
  if (NotRun)
    Entry(TLegendEntry::swBlank,
          "not run: the sweep was stopped before any run of the cell ended.");
  if (HasDetectionMap(Map)) {
    Entry(
        TLegendEntry::swNone,
        "Hot axles: the share of the faults injected (hot boxes and wheels) that raised an alarm, "
        "warm or hot, on the faulted part of their axle, and under it k/n: k faults detected of "
        "the n injected into the cell's runs whose alarms were raised. A fault on a side whose "
        "train was not recognised counts as not detected (\"not judged\"); runs without alarm "
        "figures (- in sweep.tsv) are not counted.");
    if (AnyCell(Map, pkDetection, [](const TCellView& V) { return V.Kind == TCellView::cvBlank; }))
      Entry(TLegendEntry::swBlank,
            "not measured: no run of the cell raised alarms; no fault: its "
            "runs had no fault injected; not run: no run of the cell ended.");
  }
  // y already stands one line and a gap below the last text, so this adds a little to the bottom
  // margin.
  L.Height = y + 6;
  return L;
}

// The box is inset by 1 on every side, which leaves a white gap of 2 between neighbouring cells.
void DrawCell(cairo_t* Cr, const TCellView& V, double x, double y) {
  const double Inner = kCell - 6, Centre = x + kCell / 2;
  bool Dark = false;
  if (V.Kind == TCellView::cvBlank) {
    Colour(Cr, 1.0);
    cairo_rectangle(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
    cairo_fill(Cr);
    Outlined(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
  } else if (V.Kind == TCellView::cvHatched) {
    Hatched(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
  } else {
    Colour(Cr, ViridisColour(V.Share));
    cairo_rectangle(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
    cairo_fill(Cr);
    // The lower part of the scale is dark, so the text turns white there.
    Dark = V.Share < 0.6;
  }
  // This colour serves the texts and the corner mark alike.
  Colour(Cr, Dark ? 1.0 : 0.08);
  if (V.Kind == TCellView::cvRate) {
    // A note makes three lines out of two, so the first two move up to make room.
    const bool Note = !V.Note.empty();
    Fitted(Cr, V.Main, Centre, y + (Note ? 19 : 22), 13, true, Inner);
    Fitted(Cr, V.Sample, Centre, y + (Note ? 31 : 37), 9, false, Inner);
    if (Note) Fitted(Cr, V.Note, Centre, y + 42, 8, false, Inner);
    if (V.Small) SmallSampleMark(Cr, x + kCell - 1, y + 1);
    return;
  }
  // Labels of one or two short lines ("not" / "recognised", "timeout"), the sample below.
  const size_t Space = V.Main.find(' ');
  // Moves the label up when a sample stands below it. "not recognised" with a sample has its
  // baselines at 17 and 28 below the cell's top and the sample at 42.
  const double Lift = V.Sample.empty() ? 0 : 5;
  if (Space == std::string::npos) {
    Fitted(Cr, V.Main, Centre, y + kCell / 2 + 3 - Lift, 9, true, Inner);
  } else {
    Fitted(Cr, V.Main.substr(0, Space), Centre, y + kCell / 2 - 2 - Lift, 9, true, Inner);
    Fitted(Cr, V.Main.substr(Space + 1), Centre, y + kCell / 2 + 9 - Lift, 9, true, Inner);
  }
  if (!V.Sample.empty()) Fitted(Cr, V.Sample, Centre, y + kCell - 6, 8, false, Inner);
}

// Map.Cells must hold a row for each of Map.Rows and, in it, a cell for each of Map.Columns, as it
// is indexed by both.
void DrawPanel(cairo_t* Cr, const THeatMap& Map, const TPanel& P) {
  for (size_t r = 0; r < Map.Rows.size(); ++r)
    for (size_t c = 0; c < Map.Columns.size(); ++c)
      DrawCell(Cr, ViewOf(P.Kind, Map.Cells[r][c]), kLeft + kCell * static_cast<double>(c),
               P.GridTop + kCell * static_cast<double>(r));
  // Paints the scale in slices one unit high from the top down, each in the colour of its middle:
  // with a height of 150 the first slice has the share 1 - 0.5/150, about 0.997.
  for (int i = 0; i < static_cast<int>(P.BarH); ++i) {
    Colour(Cr, ViridisColour(1.0 - (i + 0.5) / P.BarH));
    cairo_rectangle(Cr, P.BarX, P.GridTop + i, kBarWidth, 1);
    cairo_fill(Cr);
  }
  Outlined(Cr, P.BarX, P.GridTop, kBarWidth, P.BarH);
  Colour(Cr, 0.08);
  // The same heights as for the tick labels in LayOutPanel, so a change to one needs the other.
  // The strokes use the line width that Outlined has just set.
  for (int t = 0; t <= 4; ++t) {
    const double y = P.GridTop + P.BarH * (1.0 - t / 4.0);
    cairo_move_to(Cr, P.BarX + kBarWidth, y);
    cairo_line_to(Cr, P.BarX + kBarWidth + 4, y);
    cairo_stroke(Cr);
  }
  for (const TText& T : P.Ticks) Show(Cr, T);
  Font(Cr, 11, true);
  // The shift and the turn are confined to the caption; without the restore, what is drawn next
  // would be turned too.
  cairo_save(Cr);
  cairo_translate(Cr, P.CaptionX, P.CaptionY);
  // With y pointing down, a negative angle turns to the left, so the caption reads upward.
  cairo_rotate(Cr, -M_PI / 2);
  cairo_move_to(Cr, -TextWidth(Cr, P.Caption) / 2, 0);
  cairo_show_text(Cr, P.Caption.c_str());
  cairo_restore(Cr);
}

void Draw(cairo_t* Cr, const THeatMap& Map, const TLayout& L) {
  // The PNG surface starts out black and the SVG one empty, so the white ground has to be painted
  // first.
  Colour(Cr, 1.0);
  cairo_paint(Cr);
  for (const TPanel& P : L.Panels) DrawPanel(Cr, Map, P);
  // Set again because the panels leave other colours behind.
  Colour(Cr, 0.08);
  for (const TText& T : L.Texts) Show(Cr, T);
  for (const TLegendEntry& E : L.Legend) {
    const double x = kMargin, y = E.SwatchTop;
    switch (E.Swatch) {
      case TLegendEntry::swNone:
        // Goes on to the next entry of the loop, past the outline that the other swatches get.
        continue;
      case TLegendEntry::swHatched:
        Hatched(Cr, x, y, 2 * kSwatch, kSwatch);
        break;
      case TLegendEntry::swSmall:
        // A light colour of the scale, so that the dark corner mark is visible on it.
        Colour(Cr, ViridisColour(0.9));
        cairo_rectangle(Cr, x, y, 2 * kSwatch, kSwatch);
        cairo_fill(Cr);
        Colour(Cr, 0.08);
        SmallSampleMark(Cr, x + 2 * kSwatch, y);
        break;
      case TLegendEntry::swBlank:
        // The white ground already fills this swatch; the outline below is enough.
        break;
    }
    Outlined(Cr, x, y, 2 * kSwatch, kSwatch);
  }
}

// The layout, measured with the fonts on a scratch surface.
TLayout Measure(const THeatMap& Map) {
  // One pixel is enough, as this surface is used for font measurements and nothing is painted on
  // it.
  TSurface Scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy);
  TContext Cr(cairo_create(Scratch.get()), cairo_destroy);
  return LayOut(Cr.get(), Map);
}

constexpr const char* kHeatMapFailure = "Cannot draw the heat map as ";

// "7 wagons", "seed 1", "noise sigma 4 levels": a dimension that holds one value.
std::string OneValue(const TPooledDimension& D) {
  const std::string Value = Number(D.Values.front());
  if (D.Name == "wagons") return Value + (D.Values.front() == 1 ? " wagon" : " wagons");
  return D.Name + " " + Value + (D.Unit.empty() ? "" : " " + D.Unit);
}

}  // namespace

// Full is divided by the runs that ended ok. -1 keeps "no such run" apart from a true share of 0.
double CellShare(const THeatCell& Cell) {
  return Cell.Ok > 0 ? static_cast<double>(Cell.Full) / Cell.Ok : -1.0;
}

// Gives the percentage if some run ended ok, otherwise the kind that most of the runs ended with.
std::string CellText(const THeatCell& Cell) {
  if (Cell.Runs == 0) return "not run";
  if (Cell.Ok > 0) return PercentText(Cell.Full, Cell.Ok);
  std::string Most;
  int Count = 0;
  for (const TKindText& K : kKinds) {
    auto It = Cell.NotOk.find(K.Kind);
    // Strictly greater, so on a tie the kind listed first in kKinds stays: 2 failed and 2 timeout
    // give "failed".
    if (It != Cell.NotOk.end() && It->second > Count) Most = K.Kind, Count = It->second;
  }
  // Reached with an empty Most if NotOk holds none of the known kinds with a count above 0.
  return Most.empty() ? "failed" : Most;
}

// "6/8" under a rate, "3 runs" under a hatched cell, where k/n would read 0/0.
std::string CellSample(const THeatCell& Cell) {
  if (Cell.Runs == 0) return "";
  if (Cell.Ok == 0) return Counted(Cell.Runs, "run", "runs");
  return Format("%d/%d", Cell.Full, Cell.Ok);
}

// Empty if no run ended ok, since the cell's label and run count already tell that.
std::string CellNote(const THeatCell& Cell) {
  if (Cell.Ok == 0 || Cell.Ok == Cell.Runs) return "";
  return Format("+%d not ok", Cell.Runs - Cell.Ok);
}

double DetectionShare(const THeatCell& Cell) {
  return Cell.Faults > 0 ? static_cast<double>(Cell.Detected) / Cell.Faults : -1.0;
}

// The order of the tests picks the most basic reason: no runs, then no run with alarms, then no
// faults. After them Faults is not 0, as PercentText needs for its division.
std::string DetectionText(const THeatCell& Cell) {
  if (Cell.Runs == 0) return "not run";
  if (Cell.AlarmRuns == 0) return kNotMeasuredText;
  if (Cell.Faults == 0) return "no fault";
  return PercentText(Cell.Detected, Cell.Faults);
}

std::string DetectionSample(const THeatCell& Cell) {
  return Cell.Faults > 0 ? Format("%d/%d", Cell.Detected, Cell.Faults) : "";
}

// One fault in one cell is enough for the second map, so this also decides the picture's height.
bool HasDetectionMap(const THeatMap& Map) {
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row)
      if (C.Faults > 0) return true;
  return false;
}

// Runs is summed over the cells, not computed from the axes, so a stopped sweep shows what it has.
// Speeds 1 to 5, 7 wagons and 2 seeds give "Sweep of 10 runs: speeds 1-5 px/frame × 7 wagons × 2
// seeds".
std::string HeatMapTitle(const THeatMap& Map) {
  int Runs = 0;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) Runs += C.Runs;
  std::string RowValues;
  for (const std::string& Label : Map.RowLabels)
    RowValues += (RowValues.empty() ? "" : ", ") + Label;
  // Row labels win over the numbers; without them the numbers are joined into ranges.
  if (Map.RowLabels.empty()) RowValues = ValueList(Map.Rows);
  const std::string Rows =
      Map.RowTitle == "wagons"
          ? RowValues + (Map.Rows == std::vector<int>{1} ? " wagon" : " wagons")
          : Map.RowTitle + " " + RowValues + (Map.RowUnit.empty() ? "" : " " + Map.RowUnit);
  return Format("Sweep of %d run%s: speeds %s px/frame \u00d7 %s \u00d7 %d seed%s", Runs,
                Runs == 1 ? "" : "s", ValueList(Map.Columns).c_str(), Rows.c_str(), Map.Seeds,
                Map.Seeds == 1 ? "" : "s") +
         (Map.Method.empty() ? std::string() : " \u2014 " + Map.Method);
}

// Dimensions with several values are named as pooled, those with one as common to the runs, and
// those with none are skipped. Seeds 1 to 3 and a single wagon count of 7 give "Each cell pools 3
// seeds (1-3); every run: 7 wagons".
std::string HeatMapPooling(const THeatMap& Map) {
  std::vector<std::string> Pooled, Fixed;
  for (const TPooledDimension& D : Map.Pooled) {
    if (D.Values.size() > 1)
      Pooled.push_back(Format("%zu %s (", D.Values.size(), D.Plural.c_str()) +
                       ValueList(D.Values, 8) + (D.Unit.empty() ? "" : " " + D.Unit) + ")");
    else if (D.Values.size() == 1)
      Fixed.push_back(OneValue(D));
  }
  // Last stands before the final part: three parts with " and " read "a, b and c".
  auto Joined = [](const std::vector<std::string>& Parts, const char* Last) {
    std::string Text;
    for (size_t i = 0; i < Parts.size(); ++i)
      Text += (i == 0 ? "" : i + 1 == Parts.size() ? Last : ", ") + Parts[i];
    return Text;
  };
  if (Pooled.empty())
    return "Each cell is one run" + (Fixed.empty() ? "" : ": " + Joined(Fixed, ", "));
  return "Each cell pools " + Joined(Pooled, " and ") +
         (Fixed.empty() ? "" : "; every run: " + Joined(Fixed, ", "));
}

// Runs that ended ok without being fully recognised are in the total but not named, so the kinds
// listed need not add up to the difference.
std::string HeatMapVerdict(const THeatMap& Map) {
  int Runs = 0, Full = 0;
  std::map<std::string, int> Kinds;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) {
      Runs += C.Runs;
      Full += C.Full;
      for (const auto& [Kind, Count] : C.NotOk) Kinds[Kind] += Count;
    }
  std::string Text = Format("%d of %d runs fully recognised on both channels", Full, Runs);
  std::string Others;
  for (const TKindText& K : kKinds)
    if (Kinds.count(K.Kind))
      Others += (Others.empty() ? "" : ", ") + std::to_string(Kinds[K.Kind]) + " " + K.Kind;
  return Others.empty() ? Text : Text + "; " + Others;
}

// Adds the cells up in a THeatCell of its own, then words the sums: "5 of 6 injected faults
// detected (1 not judged: train not recognised); 0 false alarms; over 4 runs whose alarms were
// raised".
std::string DetectionVerdict(const THeatMap& Map) {
  THeatCell Sum;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) {
      Sum.AlarmRuns += C.AlarmRuns;
      Sum.Faults += C.Faults;
      Sum.Detected += C.Detected;
      Sum.NotJudged += C.NotJudged;
      Sum.FalseAlarms += C.FalseAlarms;
    }
  std::string Text = Format("%d of %s detected", Sum.Detected,
                            Counted(Sum.Faults, "injected fault", "injected faults").c_str());
  if (Sum.NotJudged > 0) Text += Format(" (%d not judged: train not recognised)", Sum.NotJudged);
  return Text + "; " + Counted(Sum.FalseAlarms, "false alarm", "false alarms") + "; over " +
         Counted(Sum.AlarmRuns, "run", "runs") + " whose alarms were raised";
}

std::array<uint8_t, 3> ViridisColour(double Share) {
  // The viridis scale at nine evenly spaced points, interpolated linearly between them.
  static constexpr std::array<std::array<uint8_t, 3>, 9> kScale = {{{68, 1, 84},
                                                                    {71, 44, 122},
                                                                    {59, 81, 139},
                                                                    {44, 113, 142},
                                                                    {33, 144, 141},
                                                                    {39, 173, 129},
                                                                    {92, 200, 99},
                                                                    {170, 220, 50},
                                                                    {253, 231, 37}}};
  // NaN is caught first, because clamp would pass it on and its conversion to int is undefined.
  // Other shares outside 0 to 1 take the colour of the nearer end.
  const double S = std::isnan(Share) ? 0.0 : std::clamp(Share, 0.0, 1.0) * 8.0;
  // A share of 1 gives S = 8, and without the limit the step would read past the ninth colour.
  // With i = 7 and f = 1 it gives the last colour exactly.
  const int i = std::min(7, static_cast<int>(S));
  const double f = S - i;
  std::array<uint8_t, 3> C{};
  // A share of 0.05 gives S = 0.4, so i = 0, f = 0.4, and the colour is 69, 18, 99 after rounding.
  // The differences are taken as int, so a channel may also fall.
  for (int k = 0; k < 3; ++k)
    C[k] = static_cast<uint8_t>(RoundToInt(kScale[i][k] + f * (kScale[i + 1][k] - kScale[i][k])));
  return C;
}

// Reports the places without drawing the picture. The sizes are rounded up as in the renderers.
// Tick labels and captions count into Bars, not Labels, and the cells' own texts are not reported.
THeatMapLayout HeatMapLayout(const THeatMap& Map) {
  const TLayout L = Measure(Map);
  THeatMapLayout Out;
  Out.Width = std::ceil(L.Width);
  Out.Height = std::ceil(L.Height);
  for (const TPanel& P : L.Panels) {
    Out.Grids.push_back(P.Grid);
    Out.Bars.push_back(P.Bar);
  }
  for (const TText& T : L.Texts) Out.Labels.push_back({T.Text, T.Box});
  return Out;
}

std::string RenderHeatMapPng(const THeatMap& Map, int* Width, int* Height) {
  const TLayout L = Measure(Map);
  // Rounded up, so that a fraction of a pixel at the right or bottom is not cut off.
  const int W = static_cast<int>(std::ceil(L.Width)), H = static_cast<int>(std::ceil(L.Height));
  std::string Bytes = DrawnPng(
      W, H, [&](cairo_t* Cr) { Draw(Cr, Map, L); }, kHeatMapFailure);
  // Set after the drawing, so they stay untouched if it throws. Either pointer may be null.
  if (Width) *Width = W;
  if (Height) *Height = H;
  return Bytes;
}

// Uses the layout measured on the image surface too, so its texts stand where they do in the PNG.
std::string RenderHeatMapSvg(const THeatMap& Map) {
  const TLayout L = Measure(Map);
  return DrawnSvg(
      std::ceil(L.Width), std::ceil(L.Height), [&](cairo_t* Cr) { Draw(Cr, Map, L); },
      kHeatMapFailure);
}

}  // namespace orvo
