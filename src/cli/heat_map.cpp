/*
 * Draws the results of a sweep as a grid of coloured cells with axes, a colour bar and a legend,
 * and returns the picture as PNG or SVG bytes. The picture's size depends on text widths, so both
 * renderers first call Measure, which runs LayOut on a scratch surface, and then pass that layout
 * to the same Draw. The current font is state of the cairo context: a width holds only for the
 * font set last, so LayOut and Draw must choose the same fonts for the same texts. The table
 * kKinds sets the order of failure kinds in the legend and the verdict, and settles ties in a
 * cell's label.
 */
#include "cli/heat_map.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

constexpr double kCell = 48;
constexpr double kLeft = 84;       // wagon counts and their axis title
constexpr double kTop = 76;        // title, verdict and the title of the rows
constexpr double kBarGap = 28;     // grid to colour bar
constexpr double kBarWidth = 18;
constexpr double kRight = 110;     // colour bar, its ticks and caption
constexpr double kBelowGrid = 52;  // speeds and their axis title
constexpr double kMinWidth = 640;
constexpr double kLegendLine = 18;
constexpr double kSwatch = 13;
const char* const kFont = "DejaVu Sans";

// The kinds of a status other than ok, in the order the legend lists them, with what they mean.
struct TKindText {
  // Compared letter for letter with the keys of a cell's NotOk map, and also used as the label
  // drawn in the cell.
  const char* Kind;
  const char* Meaning;
};
constexpr TKindText kKinds[] = {
    {"not recognised", "the train was not accepted on a channel, or no motion was measured"},
    {"failed", "a stage failed or the run ended without a result; its log in sweep-logs says why"},
    {"refused", "the train did not fit into the memory available"},
    {"timeout", "the run was ended at its time limit"},
    {"killed", "a signal ended the run"},
};

using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using TContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// "1-15", "1, 7, 20", "1-3, 7".
std::string ValueList(const std::vector<int>& Values) {
  std::string Text;
  for (size_t i = 0; i < Values.size();) {
    size_t j = i;
    while (j + 1 < Values.size() && Values[j + 1] == Values[j] + 1) ++j;
    if (!Text.empty()) Text += ", ";
    // A dash needs at least three consecutive values; two are listed singly. So 1, 2, 3, 7, 8
    // becomes "1-3, 7, 8". Ranges are found only where the values ascend.
    Text += j >= i + 2 ? Format("%d-%d", Values[i], Values[j])
                       : std::to_string(Values[i]) + (j == i + 1 ? ", " + std::to_string(Values[j]) : "");
    i = j + 1;
  }
  return Text;
}

// Stays in force until the next call, for measuring as well as for drawing.
void Font(cairo_t* Cr, double Size, bool Bold = false) {
  cairo_select_font_face(Cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Cr, Size);
}

double TextWidth(cairo_t* Cr, const std::string& Text) {
  cairo_text_extents_t E;
  cairo_text_extents(Cr, Text.c_str(), &E);
  // The advance is how far the pen moves, spaces included, while the ink width would leave out
  // blanks at the ends.
  return E.x_advance;
}

// Text with its reference point placed: Align 0 left, 0.5 centred, 1 right; y is the baseline.
void Text(cairo_t* Cr, const std::string& Text, double x, double y, double Align = 0) {
  // With Align 1, x 76 and a text 40 wide, the text starts at 36 and ends at 76.
  cairo_move_to(Cr, x - Align * TextWidth(Cr, Text), y);
  cairo_show_text(Cr, Text.c_str());
}

void Colour(cairo_t* Cr, double Grey) { cairo_set_source_rgb(Cr, Grey, Grey, Grey); }

void Colour(cairo_t* Cr, const std::array<uint8_t, 3>& C) {
  cairo_set_source_rgb(Cr, C[0] / 255.0, C[1] / 255.0, C[2] / 255.0);
}

// A light grey box with dark diagonal hatching: a cell without a run that ended ok.
void Hatched(cairo_t* Cr, double x, double y, double w, double h) {
  // Save and restore confine the clip to this box; without them everything drawn later would be
  // cut to it.
  cairo_save(Cr);
  cairo_rectangle(Cr, x, y, w, h);
  cairo_clip(Cr);
  Colour(Cr, 0.86);
  cairo_paint(Cr);
  Colour(Cr, 0.62);
  cairo_set_line_width(Cr, 1.2);
  // Starting at -h covers the upper left corner too. Each line rises by h while moving h to the
  // right, so it runs at 45 degrees, and the clip cuts off what sticks out.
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
  // The half unit puts a line of width 1 on the middle of a pixel, so it comes out sharp; w - 1
  // and h - 1 keep it inside the box.
  cairo_rectangle(Cr, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_stroke(Cr);
}

// Words of Line broken into lines no wider than Width in the current font.
std::vector<std::string> Wrapped(cairo_t* Cr, const std::string& Line, double Width) {
  std::vector<std::string> Lines;
  std::string Current, Word;
  // Moves the finished word to the current line, or starts a new line if it would not fit. An
  // empty word is skipped, so repeated spaces collapse into one. A word wider than Width gets a
  // line to itself and is not broken.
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
  // The last word has no space after it, so it has to be placed here.
  Flush();
  if (!Current.empty()) Lines.push_back(Current);
  return Lines;
}

// One entry of the legend below the grid: a swatch (or none) and its wrapped text.
struct TLegendEntry {
  enum { swNone, swHatched, swBlank } Swatch;
  std::vector<std::string> Lines;
};

struct TLayout {
  // LegendTop is the baseline of the first legend line, not the top edge of the legend.
  double Width = 0, Height = 0, GridW = 0, GridH = 0, BarH = 0, LegendTop = 0;
  std::vector<TLegendEntry> Legend;
};

bool AnyNotOkNote(const THeatMap& Map) {
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row)
      if (!CellNote(C).empty()) return true;
  return false;
}

TLayout LayOut(cairo_t* Cr, const THeatMap& Map) {
  TLayout L;
  L.GridW = kCell * static_cast<double>(Map.Columns.size());
  L.GridH = kCell * static_cast<double>(Map.Rows.size());
  // A single row is only 48 high; the minimum leaves room for the five tick labels of the colour
  // bar.
  L.BarH = std::max(L.GridH, 150.0);
  // Ten columns need 84 + 480 + 28 + 110 = 702; eight need 606 and get the minimum of 640.
  L.Width = std::max(kMinWidth, kLeft + L.GridW + kBarGap + kRight);
  Font(Cr, 15, true);  // the title stands whole in the picture
  // 24 is a margin of 12 on both sides.
  L.Width = std::max(L.Width, 24 + TextWidth(Cr, HeatMapTitle(Map)));
  L.LegendTop = kTop + std::max(L.GridH, L.BarH) + kBelowGrid + 10;
  // What is left beside a swatch: at a width of 640 it is 640 - 24 - 26 - 12 = 578. Width must be
  // final before this line.
  const double TextW = L.Width - 24 - 2 * kSwatch - 12;
  // The font Draw uses for the legend; wrapping with another one would give lines that are too
  // long or too short.
  Font(Cr, 11);
  L.Legend.push_back({TLegendEntry::swNone,
                      Wrapped(Cr,
                              "Each cell: the share of the runs of that speed and " +
                                  (Map.RowTitle == "wagons" ? std::string("wagon count") : Map.RowTitle) +
                                  " that "
                              "ended ok and were fully recognised on both channels (every ideal "
                              "axle found, no phantom axle, every wagon and axle number and the "
                              "counted wagon types right). Runs that did not end ok are not counted.",
                              L.Width - 24)});
  // Collects the kinds that occur anywhere in the map, so the legend explains no kind that is
  // absent.
  std::map<std::string, int> Kinds;
  bool NotRun = false;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) {
      for (const auto& [Kind, Count] : C.NotOk) Kinds[Kind] += Count;
      if (C.Runs == 0) NotRun = true;
    }
  for (const TKindText& K : kKinds)
    if (Kinds.count(K.Kind))
      L.Legend.push_back({TLegendEntry::swHatched,
                          Wrapped(Cr, std::string(K.Kind) + ": no run of the cell ended ok, most " +
                                          "of them because " + K.Meaning + ".",
                                  TextW)});
  if (AnyNotOkNote(Map))
    L.Legend.push_back({TLegendEntry::swNone,
                        Wrapped(Cr, "+n not ok: n runs of the cell did not end ok (see sweep.tsv); "
                                    "the share counts the others only.",
                                L.Width - 24)});
  if (NotRun)
    L.Legend.push_back({TLegendEntry::swBlank,
                        Wrapped(Cr, "not run: the sweep was stopped before any run of the cell ended.",
                                TextW)});
  double Lines = 0;
  for (const TLegendEntry& E : L.Legend) Lines += static_cast<double>(E.Lines.size());
  // Has to follow the steps of y in Draw: 18 for each line and 4 after each entry. Three entries
  // with five lines in all take 90 + 12, plus 10 at the bottom.
  L.Height = L.LegendTop + Lines * kLegendLine + 4 * static_cast<double>(L.Legend.size()) + 10;
  return L;
}

void DrawCell(cairo_t* Cr, const THeatCell& Cell, double x, double y) {
  const double Share = CellShare(Cell);
  const std::string Main = CellText(Cell), Note = CellNote(Cell);
  bool Dark = false;
  // Tested before Share, because CellShare is negative for a cell without runs as well.
  if (Cell.Runs == 0) {
    Colour(Cr, 1.0);
    cairo_rectangle(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
    cairo_fill(Cr);
    Outlined(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
  } else if (Share < 0) {
    Hatched(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
  } else {
    Colour(Cr, ViridisColour(Share));
    cairo_rectangle(Cr, x + 1, y + 1, kCell - 2, kCell - 2);
    cairo_fill(Cr);
    // The lower part of the scale is dark and needs white text; from 0.6 on the text is nearly
    // black.
    Dark = Share < 0.6;
  }
  // Set after the background, since each branch above leaves its own colour behind.
  Colour(Cr, Dark ? 1.0 : 0.08);
  if (Share >= 0) {
    Font(Cr, 13, true);
    // The cell's middle is at 24. Alone, the percentage has its baseline at 29; with a note it
    // moves up to 25 and the note stands at 38.
    Text(Cr, Main, x + kCell / 2, y + kCell / 2 + (Note.empty() ? 5 : 1), 0.5);
    if (!Note.empty()) {
      Font(Cr, 9);
      Text(Cr, Note, x + kCell / 2, y + kCell / 2 + 14, 0.5);
    }
  } else {
    // Labels of one or two short lines ("not" / "recognised", "timeout"), made to fit the cell.
    double Size = 9;
    Font(Cr, Size, true);
    // Shrinks the font in steps of 0.5, down to 6 at the least, until the wider of the two parts
    // fits into 42. The label is split at its first space; without one the first part is the whole
    // label and the second is empty.
    while (Size > 6 && std::max(TextWidth(Cr, Main.substr(0, Main.find(' '))),
                                TextWidth(Cr, Main.substr(Main.find(' ') == std::string::npos
                                                              ? Main.size()
                                                              : Main.find(' ') + 1))) > kCell - 6)
      Font(Cr, Size -= 0.5, true);
    const size_t Space = Main.find(' ');
    if (Space == std::string::npos) {
      Text(Cr, Main, x + kCell / 2, y + kCell / 2 + 3, 0.5);
    } else {
      // The two baselines lie 11 apart, at 22 and 33 from the top of the cell.
      Text(Cr, Main.substr(0, Space), x + kCell / 2, y + kCell / 2 - 2, 0.5);
      Text(Cr, Main.substr(Space + 1), x + kCell / 2, y + kCell / 2 + 9, 0.5);
    }
  }
}

// L must come from LayOut for the same map, or grid, bar and legend would not fit the surface.
void Draw(cairo_t* Cr, const THeatMap& Map, const TLayout& L) {
  Colour(Cr, 1.0);
  // Fills the whole surface first; a new RGB24 image is black, and an SVG would have no
  // background.
  cairo_paint(Cr);
  Colour(Cr, 0.08);
  Font(Cr, 15, true);
  Text(Cr, HeatMapTitle(Map), 12, 24);
  Font(Cr, 13);
  Text(Cr, HeatMapVerdict(Map), 12, 46);

  // Cells is indexed by row, then column, without a check, so it must hold an entry for every pair
  // of Rows and Columns.
  for (size_t r = 0; r < Map.Rows.size(); ++r)
    for (size_t c = 0; c < Map.Columns.size(); ++c)
      DrawCell(Cr, Map.Cells[r][c], kLeft + kCell * static_cast<double>(c),
               kTop + kCell * static_cast<double>(r));

  // Axes: speeds below, wagon counts at the left, each with its title and unit.
  Colour(Cr, 0.08);
  Font(Cr, 11);
  for (size_t c = 0; c < Map.Columns.size(); ++c)
    Text(Cr, std::to_string(Map.Columns[c]), kLeft + kCell * (static_cast<double>(c) + 0.5),
         kTop + L.GridH + 16, 0.5);
  // A row without a label of its own shows its number.
  for (size_t r = 0; r < Map.Rows.size(); ++r)
    Text(Cr, r < Map.RowLabels.size() ? Map.RowLabels[r] : std::to_string(Map.Rows[r]), kLeft - 8,
         kTop + kCell * (static_cast<double>(r) + 0.5) + 4, 1);
  Font(Cr, 12, true);
  const std::string SpeedTitle = "train speed, pixels per frame";
  // A narrow grid cannot hold the title centred, so it then starts at the grid's left edge and
  // runs on to the right.
  if (TextWidth(Cr, SpeedTitle) <= L.GridW)
    Text(Cr, SpeedTitle, kLeft + L.GridW / 2, kTop + L.GridH + 38, 0.5);
  else
    Text(Cr, SpeedTitle, kLeft, kTop + L.GridH + 38);
  // The rows' title right-aligned over their values, or from the left edge where it is longer.
  const std::string RowTitle = Map.RowUnit.empty() ? Map.RowTitle : Map.RowTitle + ", " + Map.RowUnit;
  // The title ends at 84 - 8 = 76, so a width of up to 64 keeps the left margin of 12.
  if (TextWidth(Cr, RowTitle) <= kLeft - 20)
    Text(Cr, RowTitle, kLeft - 8, kTop - 8, 1);
  else
    Text(Cr, RowTitle, 12, kTop - 8);

  // The colour scale: 0 % at the bottom, 100 % at the top, ticks every 25 %.
  const double BarX = kLeft + L.GridW + kBarGap;
  // Strips one unit high, from the top down, each coloured for its middle: with a height of 150
  // the first one stands for 1 - 0.5 / 150, about 0.997.
  for (int i = 0; i < static_cast<int>(L.BarH); ++i) {
    Colour(Cr, ViridisColour(1.0 - (i + 0.5) / L.BarH));
    cairo_rectangle(Cr, BarX, kTop + i, kBarWidth, 1);
    cairo_fill(Cr);
  }
  Outlined(Cr, BarX, kTop, kBarWidth, L.BarH);
  Colour(Cr, 0.08);
  Font(Cr, 10);
  for (int t = 0; t <= 4; ++t) {
    // y grows downwards, hence 1 - t / 4: the tick for 25 % lies three quarters of the way down.
    const double y = kTop + L.BarH * (1.0 - t / 4.0);
    cairo_move_to(Cr, BarX + kBarWidth, y);
    cairo_line_to(Cr, BarX + kBarWidth + 4, y);
    // Uses the line width of 1 that Outlined has set.
    cairo_stroke(Cr);
    Text(Cr, Format("%d%%", 25 * t), BarX + kBarWidth + 7, y + 4);
  }
  Font(Cr, 11, true);
  cairo_save(Cr);
  // Moving the origin before the rotation makes the caption turn about the middle of the bar. It
  // reads upwards, and restore brings the normal axes back for the legend.
  cairo_translate(Cr, BarX + kBarWidth + 58, kTop + L.BarH / 2);
  cairo_rotate(Cr, -M_PI / 2);
  Text(Cr, "fully recognised", 0, 0, 0.5);
  cairo_restore(Cr);

  // The legend below: what a cell holds and what each other kind of cell means.
  double y = L.LegendTop;
  Font(Cr, 11);
  for (const TLegendEntry& E : L.Legend) {
    double x = 12;
    if (E.Swatch != TLegendEntry::swNone) {
      // The hatching goes first so that the outline lies on top; a blank swatch is the outline
      // alone on the white ground.
      if (E.Swatch == TLegendEntry::swHatched) Hatched(Cr, x, y - 11, 2 * kSwatch, kSwatch);
      Outlined(Cr, x, y - 11, 2 * kSwatch, kSwatch);
      x += 2 * kSwatch + 12;
    }
    Colour(Cr, 0.08);
    for (const std::string& Line : E.Lines) {
      // Lines after the first keep the same x, so wrapped text stays clear of the swatch.
      Text(Cr, Line, x, y);
      y += kLegendLine;
    }
    y += 4;
  }
}

// Write callback for cairo, which may deliver the picture in several pieces; Closure is the string
// that gathers them.
cairo_status_t AppendBytes(void* Closure, const unsigned char* Data, unsigned int Length) {
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

// The layout, measured with the fonts on a scratch surface.
TLayout Measure(const THeatMap& Map) {
  // One pixel is enough, since LayOut measures text and draws nothing.
  TSurface Scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy);
  TContext Cr(cairo_create(Scratch.get()), cairo_destroy);
  return LayOut(Cr.get(), Map);
}

// Cairo reports no error by exception: a failed object keeps its error status and ignores later
// calls. One check after all the drawing is therefore enough.
void Check(cairo_status_t Status, const char* What) {
  if (Status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("Cannot draw the heat map as ") + What + ": " +
                             cairo_status_to_string(Status));
}

}  // namespace

double CellShare(const THeatCell& Cell) {
  // -1 means that no run ended ok, which must stay distinct from a true share of 0. One full run
  // of four ok ones gives 0.25.
  return Cell.Ok > 0 ? static_cast<double>(Cell.Full) / Cell.Ok : -1.0;
}

std::string CellText(const THeatCell& Cell) {
  if (Cell.Runs == 0) return "not run";
  if (Cell.Ok > 0) {
    // 100 % and 0 % only when they hold exactly: 199 of 200 is 99 %, not a rounded 100 %.
    int Percent = RoundToInt(100.0 * Cell.Full / Cell.Ok);
    if (Cell.Full < Cell.Ok) Percent = std::min(Percent, 99);
    // The same at the low end: 1 of 300 would round to 0 % and is shown as 1 %.
    if (Cell.Full > 0) Percent = std::max(Percent, 1);
    return Format("%d%%", Percent);
  }
  std::string Most;
  int Count = 0;
  for (const TKindText& K : kKinds) {
    auto It = Cell.NotOk.find(K.Kind);
    // Only a larger count replaces the choice, so a tie goes to the kind listed first: two refused
    // and two timeout give "refused".
    if (It != Cell.NotOk.end() && It->second > Count) Most = K.Kind, Count = It->second;
  }
  return Most.empty() ? "failed" : Most;
}

std::string CellNote(const THeatCell& Cell) {
  // Without an ok run the label already names the reason, so no note is added. Five runs with four
  // ok give "+1 not ok".
  if (Cell.Ok == 0 || Cell.Ok == Cell.Runs) return "";
  return Format("+%d not ok", Cell.Runs - Cell.Ok);
}

std::string HeatMapTitle(const THeatMap& Map) {
  int Runs = 0;
  // Runs are summed from the cells, so a sweep that was stopped shows what it really ran, while
  // the seeds come from the map.
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) Runs += C.Runs;
  std::string RowValues;
  for (const std::string& Label : Map.RowLabels) RowValues += (RowValues.empty() ? "" : ", ") + Label;
  // Labels win over numbers; without labels the row values are shortened to ranges.
  if (Map.RowLabels.empty()) RowValues = ValueList(Map.Rows);
  // The word "wagons" follows its values, as in "1-15 wagons"; any other title goes before them,
  // with the unit at the end.
  const std::string Rows = Map.RowTitle == "wagons"
                               ? RowValues + " wagons"
                               : Map.RowTitle + " " + RowValues + (Map.RowUnit.empty() ? "" : " " + Map.RowUnit);
  return Format("Sweep of %d run%s: speeds %s px/frame \u00d7 %s \u00d7 %d seed%s", Runs,
                Runs == 1 ? "" : "s", ValueList(Map.Columns).c_str(), Rows.c_str(), Map.Seeds,
                Map.Seeds == 1 ? "" : "s");
}

std::string HeatMapVerdict(const THeatMap& Map) {
  int Runs = 0, Full = 0;
  std::map<std::string, int> Kinds;
  for (const auto& Row : Map.Cells)
    for (const THeatCell& C : Row) {
      Runs += C.Runs;
      Full += C.Full;
      for (const auto& [Kind, Count] : C.NotOk) Kinds[Kind] += Count;
    }
  // Measured against all runs, including those that did not end ok, whereas a cell's share leaves
  // these out.
  std::string Text = Format("%d of %d runs fully recognised on both channels", Full, Runs);
  std::string Others;
  // Going through the table instead of the map gives its order rather than the alphabetical one,
  // for example "; 2 failed, 1 timeout".
  for (const TKindText& K : kKinds)
    if (Kinds.count(K.Kind))
      Others += (Others.empty() ? "" : ", ") + std::to_string(Kinds[K.Kind]) + " " + K.Kind;
  return Others.empty() ? Text : Text + "; " + Others;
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
  // NaN is caught first, because clamp would let it through and its conversion to int is
  // undefined.
  const double S = std::isnan(Share) ? 0.0 : std::clamp(Share, 0.0, 1.0) * 8.0;
  // The limit of 7 keeps i + 1 inside the table: a share of 1 gives S 8, i 7 and f 1, which is
  // exactly the last colour.
  const int i = std::min(7, static_cast<int>(S));
  const double f = S - i;
  std::array<uint8_t, 3> C{};
  // A share of 0.3 gives S 2.4, so 0.4 of the way from the third colour to the fourth: (53, 94,
  // 140).
  for (int k = 0; k < 3; ++k)
    C[k] = static_cast<uint8_t>(RoundToInt(kScale[i][k] + f * (kScale[i + 1][k] - kScale[i][k])));
  return C;
}

std::string RenderHeatMapPng(const THeatMap& Map, int* Width, int* Height) {
  const TLayout L = Measure(Map);
  // Rounded up, so that a fraction of a pixel does not cut the edge.
  const int W = static_cast<int>(std::ceil(L.Width)), H = static_cast<int>(std::ceil(L.Height));
  TSurface Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H), cairo_surface_destroy);
  Check(cairo_surface_status(Surface.get()), "PNG");
  {
    // The context ends with this block, before the finished surface is encoded.
    TContext Cr(cairo_create(Surface.get()), cairo_destroy);
    Draw(Cr.get(), Map, L);
    Check(cairo_status(Cr.get()), "PNG");
  }
  std::string Bytes;
  Check(cairo_surface_write_to_png_stream(Surface.get(), AppendBytes, &Bytes), "PNG");
  // Both pointers may be null, and they are set only once the picture has been made.
  if (Width) *Width = W;
  if (Height) *Height = H;
  return Bytes;
}

std::string RenderHeatMapSvg(const THeatMap& Map) {
  const TLayout L = Measure(Map);
  // Declared outside the block because the surface writes into it until it is destroyed.
  std::string Bytes;
  {
    TSurface Surface(cairo_svg_surface_create_for_stream(AppendBytes, &Bytes, std::ceil(L.Width),
                                                         std::ceil(L.Height)),
                     cairo_surface_destroy);
    Check(cairo_surface_status(Surface.get()), "SVG");
    TContext Cr(cairo_create(Surface.get()), cairo_destroy);
    Draw(Cr.get(), Map, L);
    Check(cairo_status(Cr.get()), "SVG");
    // Finishing makes cairo write out the rest of the document; before this Bytes may be
    // incomplete. An error while writing can show up only now, hence the second check of the
    // surface.
    cairo_surface_finish(Surface.get());
    Check(cairo_surface_status(Surface.get()), "SVG");
  }
  return Bytes;
}

}  // namespace orvo
