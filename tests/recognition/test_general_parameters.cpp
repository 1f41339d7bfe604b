#include <gtest/gtest.h>

#include "recognition/general_parameters.h"

namespace orvo {
namespace {

TGeneralParameters Init(int16_t Diameter, uint8_t Line = 50) {
  TGeneralParameters P;
  InitGeneralParameters(Line, Diameter, P);
  return P;
}

// The default width factor is 1.3, so 60 x 1.3 = 78 columns lie on either side of 160, giving 82
// and 238. MaxDiameter is 60 x 1.2 = 72.
TEST(GeneralParameters, DefaultsOfTheWorkbenchWheel) {
  const TGeneralParameters P = Init(60);
  EXPECT_EQ(P.General.stroka, 50);
  EXPECT_EQ(P.Center.MinDiameter, 60);
  EXPECT_EQ(P.Center.MaxDiameter, 72);
  EXPECT_EQ(P.General.left, 82);
  EXPECT_EQ(P.General.right, 238);
  EXPECT_EQ(P.General.scount, 7);
  EXPECT_EQ(P.General.CmInPixel, 93.0 / 60);
  EXPECT_DOUBLE_EQ(P.General.CmInPixel, 1.55);
  EXPECT_FALSE(P.PreprocessingParameters.DoChangesRegistration);
}

// Each method's minimum travel is a fraction of the span the list was made for, so a wheel half
// the size (span 78 instead of 156) gets every travel halved, bit for bit, and the rest of each
// method unchanged; the first pass's two methods alike. Whether the entries detect a train is
// shown on the default train (DefaultTrain.EveryEntryOfTheMethodListFindsEveryAxle).
TEST(GeneralParameters, MethodListFollowsTheSpanOfTheWheel) {
  const TGeneralParameters Big = Init(60), Small = Init(30);
  ASSERT_EQ(Big.General.right - Big.General.left, 156);
  ASSERT_EQ(Small.General.right - Small.General.left, 78);
  auto Check = [](const TParameters& B, const TParameters& S, const std::string& Where) {
    EXPECT_EQ(B.method, S.method) << Where;
    EXPECT_EQ(B.const1, S.const1) << Where;
    EXPECT_EQ(B.signalwidth, S.signalwidth) << Where;
    EXPECT_EQ(B.const2, 2 * S.const2) << Where;
    EXPECT_GT(S.const2, 0) << Where;  // a travel every run of a wheel must make
    EXPECT_EQ(B.const3, 0.0) << Where;
  };
  for (int i = 0; i < 2; ++i)
    Check(Big.FirstMethod[i], Small.FirstMethod[i], "FirstMethod " + std::to_string(i));
  ASSERT_EQ(Big.Methods.size(), static_cast<size_t>(kMethodCount));
  ASSERT_EQ(Small.Methods.size(), static_cast<size_t>(kMethodCount));
  for (int i = 0; i < kMethodCount; ++i)
    Check(Big.Methods[i], Small.Methods[i], "Methods " + std::to_string(i));
}

TEST(GeneralParameters, SpansOfTheFiveWidthFactors) {
  struct TCase {
    double Factor;
    int left, right, W;
  };
  const TCase Cases[] = {
      {1.2, 88, 232, 145}, {1.08219, 95, 225, 131}, {1.3, 82, 238, 157},
      {1.4, 76, 244, 169}, {1.0, 100, 220, 121},
  };
  TGeneralParameters P = Init(60);
  // One object goes through all the factors, so each span must follow from MinDiameter and the
  // factor alone, not from the span before it. For 1.08219 the product 64.93 rounds to 65, giving
  // 95 and 225.
  for (const TCase& C : Cases) {
    SetWheelLineWidth(P, C.Factor);
    EXPECT_EQ(P.General.left, C.left) << C.Factor;
    EXPECT_EQ(P.General.right, C.right) << C.Factor;
    EXPECT_EQ(P.General.right - P.General.left + 1, C.W) << C.Factor;
    EXPECT_EQ(P.General.scount, 7);
    EXPECT_EQ(P.Center.MaxDiameter, 72);
  }
}

TEST(GeneralParameters, RoundingTiesScountCapAndSixteenBitWrap) {
  // 6.5 rounds to 6, 7.5 to 8 (ties to even): MinDiameter 5 with factor 1.3 gives 6.5.
  TGeneralParameters P = Init(5);
  EXPECT_EQ(P.General.left, 160 - 6);
  EXPECT_EQ(P.General.right, 166);
  EXPECT_EQ(P.Center.MaxDiameter, 6);  // 6.0
  SetWheelLineWidth(P, 1.5);           // 7.5
  EXPECT_EQ(P.General.left, 152);
  EXPECT_EQ(P.General.right, 168);

  EXPECT_EQ(Init(100).General.scount, 10);  // Round(10.909) = 11, capped
  EXPECT_EQ(Init(90).General.scount, 10);   // Round(9.8181) = 10
  EXPECT_EQ(Init(50).General.scount, 5);

  // Beyond the supported range the span wraps in 16 unsigned bits: Round(130 x 1.3) = 169.
  const TGeneralParameters Big = Init(130);
  EXPECT_EQ(Big.General.left, 65527);  // 160 - 169 = -9
  EXPECT_EQ(Big.General.right, 329);
}

TEST(GeneralParameters, ZeroDiameterLeavesTheTablesZeroed) {
  TGeneralParameters P;
  // Preset so that the zero expected below does not depend on what a fresh object holds.
  P.General.CmInPixel = 0;
  InitGeneralParameters(50, 0, P);
  EXPECT_EQ(P.General.left, 160);
  EXPECT_EQ(P.General.right, 160);
  EXPECT_EQ(P.General.scount, 0);
  EXPECT_EQ(P.General.CmInPixel, 0.0);
  // The list keeps its full length with zeroed entries, so a method index that is valid for a real
  // diameter stays valid here.
  ASSERT_EQ(P.Methods.size(), 19u);
  for (const TParameters& M : P.Methods) {
    EXPECT_EQ(M.method, 0);
    EXPECT_EQ(M.const1, 0.0);
    EXPECT_EQ(M.const2, 0.0);
    EXPECT_EQ(M.signalwidth, 0.0);
  }
  EXPECT_EQ(P.FirstMethod[0].method, 0);
  EXPECT_EQ(P.FirstMethod[1].const2, 0.0);
}

TEST(GeneralParameters, RefillingReplacesTheMethodList) {
  TGeneralParameters P = Init(60);
  P.Methods[3].const1 = 99;
  P.Methods.push_back(TParameters{});
  SetWheelLineWidth(P, 1.0);  // w is read from the span in force: 120
  SetDefaultMethods(P);
  ASSERT_EQ(P.Methods.size(), 19u);
  EXPECT_EQ(P.Methods[3].const1, 1.1);
  // Factor 1.0 gives the span 100..220, so 0.3 x 120 = 36 replaces the 46.8 computed for the
  // default span.
  EXPECT_EQ(P.Methods[3].const2, 0.3 * 120);
}

TEST(GeneralParameters, CurrentMethodOutsideTheListIsAnError) {
  TGeneralParameters P = Init(60);
  P.CurrentMethod = 18;
  EXPECT_EQ(CurrentMethodParameters(P).const1, 1.3);
  P.CurrentMethod = 19;
  EXPECT_THROW(CurrentMethodParameters(P), std::out_of_range);
  P.WagRecognizeParameters.WagRecognizeMethod = wrmOnlyAbsolute;
  // CurrentMethod is still 19 here, so building the counting parameters must not look the method
  // up.
  const TCountingParameters C = CountingParameters(P);
  EXPECT_EQ(C.WagRecognizeMethod, wrmOnlyAbsolute);
  EXPECT_EQ(C.MinDiameter, 60);
  EXPECT_EQ(C.CmInPixel, 93.0 / 60);
}

}  // namespace
}  // namespace orvo
