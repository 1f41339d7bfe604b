#include "diameter/precise_circle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "diameter/circle_search.h"
#include "shell/rounding.h"

namespace orvo {

namespace {

constexpr int kMinLevel = 8;            // a wheel fainter than this (levels) is not read
constexpr double kSteep = 0.7;          // edge points within 0.7 r of the centre's row / column
constexpr int kFitSteps = 6;            // geometric refinement steps of the circle fit
constexpr double kMaxRms = 1.0;         // largest RMS distance of the fitted edge points, pixels
constexpr int kMinFlankPoints = 6;      // row-scan edges needed on each side
constexpr int kRingColumns = 4;         // the fallback's columns either side of the hint
constexpr int kRingRows = 3;            // the fallback's lowest rows either side of the rail row
constexpr double kPoolTolerance = 1.5;  // a pooled frame agrees within this (diameter, centre row)

struct TView {
  const T320x240x16bit& F;
  const T320x240x16bit& B;
  int At(int y, int x) const {
    const size_t i = static_cast<size_t>(y * kFrameWidth + x);
    return std::abs(static_cast<int>(F[i]) - static_cast<int>(B[i]));
  }
};

bool InFrame(int y, int x) {
  return y >= 0 && y < kFrameHeight && x >= 0 && x < kFrameWidth;
}

// The vertical profile of the wheel under column c: its lowest bright row, its level there (the
// tread) and the lowest row above it that is no longer bright (the body, or the wheel's top).
struct TProfile {
  int Bottom = 0, Covered = 0;
  double Level = 0;
};

bool WheelProfile(const TView& V, int c, const TPreciseWindow& W, TProfile& P) {
  if (c < 0 || c >= kFrameWidth) return false;
  auto Get = [&](int y) { return y >= 0 && y < kFrameHeight ? V.At(y, c) : 0; };
  // The tread's level: the median of the rows just above the rail, where every wheel stands.
  int Tread[9];
  for (int k = 0; k < 9; ++k) Tread[k] = Get(W.RailLine + 3 + k);
  std::nth_element(Tread, Tread + 4, Tread + 9);
  P.Level = Tread[4];
  if (P.Level < 2 * kMinLevel) return false;
  const double Half = P.Level * 0.5;
  // Two bright rows in a row start the wheel, two dark ones end it (a lone noisy pixel does not).
  int y = std::max(W.RailLine - 6, 0);
  const int Highest = std::min(W.RailLine + 12, kFrameHeight - 2);
  while (y <= Highest && !(Get(y) >= Half && Get(y + 1) >= Half)) ++y;
  if (y > Highest) return false;
  P.Bottom = y;
  const int Last = std::min(y + W.MaxDiameter + 4, kFrameHeight);
  int Top = y + 1;
  while (Top < Last && !(Get(Top) < Half && Get(Top + 1) < Half)) ++Top;
  P.Covered = Top;
  return true;
}

// The sub-pixel position of the edge between pixel In (bright) and its neighbour Out = In + s:
// where the level crosses half-way between the level two pixels inside and one pixel outside.
double EdgeBetween(const TView& V, bool Row, int Fixed, int In, int s) {
  auto Get = [&](int k) {
    const int y = Row ? Fixed : k, x = Row ? k : Fixed;
    return InFrame(y, x) ? V.At(y, x) : 0;
  };
  const double Inner = Get(In - s), Outer = Get(In + 2 * s);
  const double Half = 0.5 * (Inner + Outer);
  // Walk the pairs around the step; the first crossing of Half outward wins.
  for (int p = In - s; p != In + 2 * s; p += s) {
    const double a = Get(p), b = Get(p + s);
    if (a >= Half && b < Half) return (p + s) - s * ((Half - b) / (a - b));
  }
  return In + 0.5 * s;
}

// Scans from (Fixed, Start) along a row (Row) or down a column while the level stays at or
// above Threshold; the sub-pixel edge where it stops. False at the frame border or beyond Limit.
bool ScanEdge(const TView& V, bool Row, int Fixed, int Start, int s, double Threshold, int Limit,
              double& Edge) {
  auto Get = [&](int k) { return Row ? V.At(Fixed, k) : V.At(k, Fixed); };
  const int Size = Row ? kFrameWidth : kFrameHeight;
  if (Start < 0 || Start >= Size || Get(Start) < Threshold) return false;
  int p = Start;
  for (;;) {
    const int n = p + s;
    if (n < 0 || n >= Size || std::abs(n - Start) > Limit) return false;
    if (Get(n) < Threshold) break;
    p = n;
  }
  Edge = EdgeBetween(V, Row, Fixed, p, s);
  return true;
}

struct TEdgePoint {
  double x, y;
  bool Row;  // found by a row scan (a flank), else by a column scan (the bottom)
};

// Algebraic (Kasa) fit: x^2 + y^2 + D x + E y + F = 0 in the least-squares sense.
bool AlgebraicFit(const std::vector<TEdgePoint>& P, double& Xc, double& Yc, double& R) {
  if (P.size() < 3) return false;
  double mx = 0, my = 0;
  for (const TEdgePoint& e : P) mx += e.x, my += e.y;
  mx /= static_cast<double>(P.size());
  my /= static_cast<double>(P.size());
  double Suu = 0, Svv = 0, Suv = 0, Suuu = 0, Svvv = 0, Suvv = 0, Svuu = 0;
  for (const TEdgePoint& e : P) {
    const double u = e.x - mx, v = e.y - my;
    Suu += u * u, Svv += v * v, Suv += u * v;
    Suuu += u * u * u, Svvv += v * v * v, Suvv += u * v * v, Svuu += v * u * u;
  }
  const double Det = Suu * Svv - Suv * Suv;
  if (std::fabs(Det) < 1e-9) return false;
  const double Bu = 0.5 * (Suuu + Suvv), Bv = 0.5 * (Svvv + Svuu);
  const double uc = (Bu * Svv - Bv * Suv) / Det, vc = (Bv * Suu - Bu * Suv) / Det;
  Xc = uc + mx;
  Yc = vc + my;
  R = std::sqrt(uc * uc + vc * vc + (Suu + Svv) / static_cast<double>(P.size()));
  return std::isfinite(R);
}

// Gauss-Newton steps on the geometric distances; the RMS distance of the points at the end.
double GeometricFit(const std::vector<TEdgePoint>& P, double& Xc, double& Yc, double& R) {
  for (int Step = 0; Step < kFitSteps; ++Step) {
    double A[3][3] = {}, g[3] = {};
    for (const TEdgePoint& e : P) {
      const double dx = e.x - Xc, dy = e.y - Yc, d = std::hypot(dx, dy);
      if (d < 1e-9) continue;
      const double J[3] = {-dx / d, -dy / d, -1.0}, r = d - R;
      for (int i = 0; i < 3; ++i) {
        g[i] += J[i] * r;
        for (int j = 0; j < 3; ++j) A[i][j] += J[i] * J[j];
      }
    }
    // Solve A * delta = -g by Cramer's rule (3 x 3, well conditioned for an arc of a circle).
    auto Det3 = [](const double M[3][3]) {
      return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
             M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
             M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    };
    const double D = Det3(A);
    if (std::fabs(D) < 1e-12) break;
    double Delta[3];
    for (int k = 0; k < 3; ++k) {
      double M[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = j == k ? -g[i] : A[i][j];
      Delta[k] = Det3(M) / D;
    }
    Xc += Delta[0], Yc += Delta[1], R += Delta[2];
    if (std::fabs(Delta[0]) + std::fabs(Delta[1]) + std::fabs(Delta[2]) < 1e-6) break;
  }
  double Sum = 0;
  for (const TEdgePoint& e : P) {
    const double r = std::hypot(e.x - Xc, e.y - Yc) - R;
    Sum += r * r;
  }
  return P.empty() ? 0 : std::sqrt(Sum / static_cast<double>(P.size()));
}

}  // namespace

TPreciseWindow PreciseSearchWindow(const TTaskResults& Task) {
  TPreciseWindow W;
  W.RailLine = Task.RailLine;
  W.MinDiameter = Task.Diameter;
  W.MaxDiameter = RoundToInt(1.4 * Task.Diameter);
  return W;
}

bool FindWheelEdges(const T320x240x16bit& Frame, const T320x240x16bit& Background, double Column,
                    const TPreciseWindow& Window, TWheelCircle& Out) {
  const TView V{Frame, Background};
  if (!std::isfinite(Column)) return false;
  const int c0 = RoundToInt(Column - 0.5);
  TProfile P;
  if (!WheelProfile(V, c0, Window, P)) return false;
  const double Threshold = P.Level * 0.5;
  const int Reach = Window.MaxDiameter;  // no flank lies further from the hint column
  std::vector<TEdgePoint> Points;
  Points.reserve(256);
  int Left = 0, Right = 0;
  double Widest = -1, WidestMid = c0;
  const int LastRow = P.Covered - 2;  // the row below the cover may hold a mixed level
  for (int y = P.Bottom + 1; y <= LastRow; ++y) {
    double a = 0, b = 0;
    const bool HaveL = ScanEdge(V, true, y, c0, -1, Threshold, Reach, a);
    const bool HaveR = ScanEdge(V, true, y, c0, +1, Threshold, Reach, b);
    if (!HaveL || !HaveR) {
      if (V.At(y, c0) >= Threshold) return false;  // an edge at the border or beyond reach
      continue;
    }
    Points.push_back({a, double(y), true});
    Points.push_back({b, double(y), true});
    ++Left, ++Right;
    if (b - a > Widest) Widest = b - a, WidestMid = 0.5 * (a + b);
  }
  if (Left < kMinFlankPoints || Right < kMinFlankPoints) return false;
  const double r0 = 0.5 * Widest;
  for (int x = RoundToInt(WidestMid - kSteep * r0); x <= RoundToInt(WidestMid + kSteep * r0); ++x) {
    const int Start = std::min(LastRow, RoundToInt(P.Bottom + r0));
    double e = 0;
    if (x >= 0 && x < kFrameWidth && ScanEdge(V, false, x, Start, -1, Threshold, Reach, e))
      Points.push_back({double(x), e, false});
  }
  double Xc = 0, Yc = 0, R = 0;
  if (!AlgebraicFit(Points, Xc, Yc, R)) return false;
  // The steep points: flanks near the centre's row, the bottom near the centre's column, where
  // the scan runs across the edge and its position is sharpest.
  std::vector<TEdgePoint> Steep;
  Steep.reserve(Points.size());
  for (const TEdgePoint& e : Points)
    if (e.Row ? std::fabs(e.y - Yc) <= kSteep * R : std::fabs(e.x - Xc) <= kSteep * R)
      Steep.push_back(e);
  if (Steep.size() < 2 * kMinFlankPoints) return false;
  const double Rms = GeometricFit(Steep, Xc, Yc, R);
  if (!std::isfinite(R) || Rms > kMaxRms) return false;
  if (2 * R < Window.MinDiameter - 6 || 2 * R > Window.MaxDiameter + 6) return false;
  Out.Xc = Xc;
  Out.Yc = Yc;
  Out.R = R;
  Out.CoveredRow = P.Covered;
  Out.EdgePoints = static_cast<int>(Steep.size());
  return true;
}

bool FindWheelRings(const TCircleWorkspace& Workspace, const T320x240x16bit& Frame,
                    const T320x240x16bit& Background, double Column, const TPreciseWindow& Window,
                    TWheelCircle& Out) {
  const TView V{Frame, Background};
  if (!std::isfinite(Column)) return false;
  const int c0 = RoundToInt(Column - 0.5);
  TProfile P;
  const int Covered = WheelProfile(V, c0, Window, P) ? P.Covered : kFrameHeight;
  double Best = kMinLevel;
  bool Found = false;
  for (int d = Window.MinDiameter; d <= Window.MaxDiameter; ++d) {
    if (!Workspace.Prepared(d)) continue;
    const TRingExtent& E = Workspace.Extent(d);
    const TPointList& Inner = Workspace.Deltas.InnerRing[d];
    const TPointList& Outer = Workspace.Deltas.OuterRing[d];
    for (int L = Window.RailLine - kRingRows; L <= Window.RailLine + kRingRows; ++L)
      for (int c = c0 - kRingColumns; c <= c0 + kRingColumns; ++c) {
        if (L + E.MinY < 0 || L + E.MaxY >= kFrameHeight || c + E.MinX < 0 ||
            c + E.MaxX >= kFrameWidth)
          continue;
        auto Mean = [&](const TPointList& List) {
          int64_t Sum = 0;
          int n = 0;
          for (const TRingPoint& p : List.Points)
            if (L + p.y < Covered) Sum += V.At(L + p.y, c + p.x), ++n;
          return n ? static_cast<double>(Sum) / n : std::numeric_limits<double>::quiet_NaN();
        };
        const double Score = Mean(Inner) - Mean(Outer);
        if (Score > Best) {
          Best = Score;
          Found = true;
          Out.Xc = c;
          Out.Yc = L + d * 0.5;
          Out.R = d * 0.5;
        }
      }
  }
  Out.CoveredRow = Covered;
  Out.EdgePoints = 0;
  return Found;
}

void CollectWheelSamples(const T320x240x16bit& Frame, const TWheelCircle& C,
                         std::vector<uint16_t>& Tread, std::vector<uint16_t>& Box) {
  const double Inside = C.R - 2, TreadTop = C.Yc - 0.65 * C.R, BoxR = 0.2 * C.R;
  const int y0 = std::max(0, static_cast<int>(std::floor(C.Yc - Inside)));
  const int y1 = std::min(C.CoveredRow - 1, static_cast<int>(std::ceil(C.Yc + BoxR)));
  for (int y = y0; y <= std::min(y1, kFrameHeight - 1); ++y) {
    const double dy = y - C.Yc;
    const double Reach = dy <= 0 ? Inside : BoxR;
    const int x0 = std::max(0, static_cast<int>(std::floor(C.Xc - Reach)));
    const int x1 = std::min(kFrameWidth - 1, static_cast<int>(std::ceil(C.Xc + Reach)));
    for (int x = x0; x <= x1; ++x) {
      const double dx = x - C.Xc, s = dx * dx + dy * dy;
      const uint16_t v = Frame[static_cast<size_t>(y * kFrameWidth + x)];
      if (y <= TreadTop && s <= Inside * Inside) Tread.push_back(v);
      if (s <= BoxR * BoxR) Box.push_back(v);
    }
  }
}

double SampleMedian(std::vector<uint16_t>& S) {
  if (S.empty()) return std::numeric_limits<double>::quiet_NaN();
  const size_t m = S.size() / 2;
  std::nth_element(S.begin(), S.begin() + static_cast<std::ptrdiff_t>(m), S.end());
  const double Upper = S[m];
  if (S.size() % 2) return Upper;
  const double Lower = *std::max_element(S.begin(), S.begin() + static_cast<std::ptrdiff_t>(m));
  return 0.5 * (Lower + Upper);
}

TPreciseResult MeasureWheelPrecise(const TCircleWorkspace& Workspace, const TVideo& Video,
                                   const T320x240x16bit& Background, const TLongIntArray& Travel,
                                   const TWheelData& Wheel, const TPreciseWindow& Window) {
  TPreciseResult Res;
  const int f = Wheel.Frame;
  if (f < 0 || f >= Video.Count()) return Res;
  const T320x240x16bit& Own = *Video.GetPFrame(f);
  TWheelCircle C;
  if (FindWheelEdges(Own, Background, Wheel.X, Window, C))
    Res.Measured = mbPrecise;
  else if (FindWheelRings(Workspace, Own, Background, Wheel.X, Window, C))
    Res.Measured = mbFallback;
  else
    return Res;

  std::vector<double> Diameters{2 * C.R}, Rows{C.Yc};
  std::vector<uint16_t> Tread, Box;
  CollectWheelSamples(Own, C, Tread, Box);
  Res.Frames = 1;
  // The nearest frames in which the travel table puts the whole wheel inside the picture.
  const bool Placed = static_cast<int>(Travel.size()) > f;
  for (int k = 1;
       Res.Measured == mbPrecise && Placed && Res.Frames < kPoolFrames && k <= 2 * kPoolFrames;
       ++k) {
    const int Frame = f + (k % 2 ? (k + 1) / 2 : -(k / 2));
    if (Frame < 0 || Frame >= Video.Count() || Frame >= static_cast<int>(Travel.size())) continue;
    const double Xc = C.Xc + (Travel[Frame] - Travel[f]);
    if (Xc - C.R - 3 < 0 || Xc + C.R + 3 > kFrameWidth - 1) continue;
    const T320x240x16bit& Img = *Video.GetPFrame(Frame);
    TWheelCircle K;
    if (!FindWheelEdges(Img, Background, Xc + 0.5, Window, K)) continue;
    if (std::fabs(2 * K.R - 2 * C.R) > kPoolTolerance || std::fabs(K.Yc - C.Yc) > kPoolTolerance)
      continue;
    Diameters.push_back(2 * K.R);
    Rows.push_back(K.Yc);
    CollectWheelSamples(Img, K, Tread, Box);
    ++Res.Frames;
  }
  auto Median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  };
  Res.R = 0.5 * Median(Diameters);
  const double Yc = Median(Rows);
  Res.WheelTemp = SampleMedian(Tread);
  Res.BuksaTemp = SampleMedian(Box);
  if (!std::isfinite(Res.WheelTemp) || !std::isfinite(Res.BuksaTemp)) {
    Res.Measured = mbFailed;  // the wheel's tread or its axle box is not in view
    return Res;
  }
  // Pixel centres to the wheel record's coordinates: a painted box Left..Right - 1 has its
  // middle at (Left + Right) / 2, picture row = 239.5 - the centre's frame row.
  Res.X = C.Xc + 0.5;
  Res.Y = (kFrameHeight - 0.5) - Yc;
  return Res;
}

}  // namespace orvo
