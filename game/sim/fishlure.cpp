// How well a species takes a lure: the rating 0..3 the strike decision reads.
#include "game/sim/fish.h"
#include "game/sim/lure.h"

namespace {

// A linear search of a short braced list.
bool InSet(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set) {
    if (v == x) return true;
  }
  return false;
}

// Largemouth bass: by weight and sink setting first.
int32_t LargemouthRating(float weight, int32_t I, int32_t S) {
  // Rules are checked in order and the first match wins. A 3 lb fish with S == 1 rates 3, a 6 lb
  // fish with S == 0 rates 2, and a 6 lb fish with S == 2 and I == 29 rates 0. Anything unmatched
  // rates 1.
  const bool big = weight > 4.0f;
  if (big && S == 0) return 2;
  if (!big && S == 1) return 3;
  if (!big && S == 2) return 0;
  // A small fish with S == 0 rates 0 only for lure 11; S == 1 and S == 2 were already decided
  // above.
  if (!big && S == 0 && I == 11) return 0;
  if (big && (S == 1 || S == 2) && ((I == 11 && weight < 10.0f) || ((I == 29 || I == 34) && S == 2))) return 0;
  return 1;
}

// The other species rate 1 when their rule holds (its alternatives joined by "or").
bool Takes(int32_t species, int32_t K, int32_t I, int32_t S, int32_t R, int32_t P) {
  // The soft-bait rule.
  const bool T = (InSet(I, {14, 15, 17, 20}) && InSet(R, {2, 5})) || (I == 22 && InSet(R, {1, 2, 5})) || InSet(I, {26, 29});
  // A lure of class 2 with no companion (P == 0).
  const bool jigAlone = K == 2 && P == 0;
  // Every rig type except 1 and 6 counts as rigged.
  const bool rigged = !InSet(R, {1, 6});
  switch (species) {
    case 1:
      return (K == 0 && I != 4) || (K != 0 && K == 3 && S != 2 && rigged) || (K != 0 && InSet(I, {5, 6, 13, 26, 35})) ||
             (K != 0 && InSet(I, {29, 34}) && S != 2) || (K == 5 && S == 0);
    case 2:
      return InSet(I, {29, 35}) || (S == 0 && (T || I == 34 || jigAlone));
    case 3:
      return (InSet(I, {0, 1, 2, 3, 6, 29, 34}) && S <= 1) || (I == 13 && S == 0 && P == 0) || (I == 15 && S == 0 && R == 2) ||
             (I == 20 && S <= 1 && R == 5) || I == 26;
    case 4:
      return K == 0 || InSet(I, {6, 9, 10, 11}) || (InSet(K, {2, 5}) && S == 2) || (I == 29 && S == 2) || (I == 27 && S >= 1);
    case 5:
      return K == 0 || (K == 5 && S == 0) || (InSet(I, {12, 27, 29, 34}) && S <= 1);
    case 6:
      return S == 0 && (InSet(I, {0, 5, 6, 30, 34}) || jigAlone || T);
    case 7:
      return S == 0 && (I == 34 || jigAlone || T);
    case 8:
      return K == 0 || InSet(I, {5, 6, 11, 35}) || (I == 13 && S >= 1 && P != 0) || (InSet(I, {26, 29}) && S == 2) ||
             (I == 34 && S >= 1) || (I == 20 && S >= 1 && InSet(R, {2, 5}));
    case 9:
      return K == 2 || (K == 3 && rigged) || I == 26;
    case 10:
      return InSet(I, {2, 3, 26}) || K == 2 || (K == 3 && rigged);
    case 11:
      return S == 0 && (InSet(I, {29, 34}) || jigAlone || (InSet(I, {14, 15, 17, 20}) && InSet(R, {2, 5})) ||
                        (I == 22 && InSet(R, {1, 2, 5})));
    case 12:
      return S == 0 && (I == 34 || (I == 13 && P == 0) || T);
    case 13:
      return (K == 2 && S == 0 && P == 0) || (K == 3 && S == 0 && rigged) || InSet(I, {26, 29});
    case 14:
      return I == 12 || (K == 3 && rigged);
    case 15:
      return S == 0 && (InSet(I, {13, 34}) || T);
    case 16:
      return InSet(I, {5, 6, 11, 35}) || (InSet(I, {13, 26, 29, 34}) && S == 2) || (I == 20 && S == 2 && R == 5);
    case 17:
    // Species 17 and 24 share this rule; only 17 also accepts lure 13 in the first set.
    case 24:
      return (species == 17 ? InSet(I, {2, 3, 13, 26, 35}) : InSet(I, {2, 3, 26, 35})) || (I == 34 && S == 0) ||
             (InSet(I, {14, 15, 17}) && InSet(R, {2, 3, 5})) || (I == 20 && InSet(R, {2, 5})) || (I == 22 && InSet(R, {1, 2}));
    case 18:
    case 23:
      return S == 0 && (InSet(I, {30, 34}) || jigAlone || T);
    case 19:
      return K == 2 || (K == 3 && rigged) || InSet(I, {26, 29});
    case 20:
      return S == 0 && ((I == 13 && P == 0) || I == 34 || T);
    case 21:
      return InSet(I, {26, 29}) || (I == 34 && S <= 1) ||
             (S == 0 && ((I == 13 && P == 0) || (InSet(I, {14, 15, 17, 20}) && InSet(R, {2, 5})) || (I == 22 && InSet(R, {1, 2, 5}))));
    case 22:
      return InSet(I, {2, 3, 6, 26, 35}) || (K == 3 && S != 2 && I != 23 && rigged);
    case 25:
      return K == 0 || InSet(I, {5, 6, 9, 10, 11}) || (K == 5 && S == 2) || (InSet(I, {12, 29}) && S == 2) ||
             (I == 27 && S >= 1) || (S == 0 && ((I == 13 && P == 0) || I == 34 || T));
    case 26:
      return K == 0 || InSet(I, {6, 9, 10, 11}) || (K == 5 && S == 2) || (InSet(I, {12, 29}) && S == 2) || (I == 27 && S >= 1);
    case 27:
      return (K == 2 && S <= 1) || (K == 3 && S == 0 && rigged);
    case 28:
      return InSet(I, {0, 1, 2, 3, 6, 26, 29, 34, 35}) || (K == 2 && S == 0 && InSet(P, {6, 11})) ||
             (InSet(I, {14, 15, 17}) && S == 0 && R == 2) || (I == 20 && R == 5) || (I == 24 && R == 2);
    case 29:
      return InSet(I, {2, 3, 6, 26}) || (I == 29 && S <= 1) || (I == 34 && S >= 1);
    case 30:
      return InSet(I, {2, 3, 6, 26, 29}) || (K == 2 && S == 2 && InSet(P, {9, 10, 12, 13})) || (I == 34 && S >= 1);
    case 31:
      return (K == 2 && S == 0 && InSet(P, {9, 10, 12, 13})) || (I == 34 && S >= 1) || (I == 29 && S == 0) ||
             (I == 26 && S <= 1);
    case 32:
      return S == 0 && (InSet(I, {0, 6, 30, 34}) || jigAlone || T || (I == 21 && R == 5));
    // Species without a rule, 0 included, are rejected here, but the caller routes species 0 to
    // LargemouthRating first.
    default:
      return false;
  }
}

}  // namespace

// Species 0 gets the weighted 0..3 rating from weight, lure id and sink setting alone. Species 1
// to 32 get 1 or 0 from their rule, and any other species, negatives included, gets 0, so only
// species 0 can rate 2 or 3.
int32_t GetSpeciesLurePreference(int32_t species, float weight, const LureTraits& lure) {
  if (species == 0) return LargemouthRating(weight, lure.lureId, lure.sinkSetting);
  if (species < 1 || species > 32) return 0;
  return Takes(species, lure.lureClass, lure.lureId, lure.sinkSetting, lure.rigType, lure.companion) ? 1 : 0;
}

int32_t GetSpeciesLurePreference(const Fish& fish, const Lure& lure) {
  // The traits are filled in the order class, id, sink setting, rig type, companion, the order
  // Takes reads as K, I, S, R, P.
  const LureTraits traits{lure.lureClass, lure.lureId, lure.sinkSetting, lure.rigType, lure.companion};
  return GetSpeciesLurePreference(fish.species, fish.weight, traits);
}
