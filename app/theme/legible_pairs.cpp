/*
 * Lists the text and background colours that the screens put together, each with the contrast it
 * has to reach, and measures the contrast a pair really has. screenPalettes collects four named
 * groups for one theme, rebuilt on each call from the colour constants, the theme and the toning
 * functions, so a changed colour shows up in its pairs. pairContrast then takes any such pair and
 * flattens its layers from the bottom up before comparing them.
 */
#include "theme/legible_pairs.h"

#include "theme/app_theme.h"
#include "theme/designer_colors.h"
#include "theme/help_colors.h"
#include "theme/finance_colors.h"
#include "theme/luminance.h"
#include "theme/screen_colors.h"
#include "theme/studio_colors.h"

namespace brivanta::theme {

QColor composited(const QColor& top, const QColor& under) {
  const qreal a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The order matters: the background is laid on the base first, then the text on that result,
// because see-through text picks up the blended background and not the bare fill. The base is
// forced opaque so that the stack has a solid bottom. Under an opaque background the base drops
// out of the sum.
double pairContrast(const LegiblePair& pair) {
  QColor base = pair.base;
  base.setAlpha(255);
  const QColor background = composited(pair.background, base);
  return contrastRatio(composited(pair.text, background), background);
}

namespace {

// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb ignores it and would
// turn see-through constants opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

NamedPalette studioPalette(bool dark) {
  const studio::StudioColors& c = studio::colors(dark);
  NamedPalette p{QStringLiteral("studio"), {}};
  // This has to be a reference: with a copy, the pairs added below would never reach the palette
  // that is returned.
  auto& pairs = p.pairs;
  // In a pair, the number is the contrast to reach and the colour after it is the base under a
  // see-through background. The selected row needs that base because its fill is the accent at
  // 0.08, which has no colour of its own until it lies on the tile.
  pairs << LegiblePair{QStringLiteral("tile text"), c.text, c.tileFill}
        << LegiblePair{QStringLiteral("tile muted text"), c.mutedText, c.tileFill}
        << LegiblePair{QStringLiteral("selected tile text"), c.text, c.tileSelectedFill}
        << LegiblePair{QStringLiteral("selected tile muted text"), c.mutedText, c.tileSelectedFill}
        << LegiblePair{QStringLiteral("selected row text"), c.text, AppTheme::withOpacity(c.accent, 0.08), 4.5, c.tileFill}
        << LegiblePair{QStringLiteral("selection border on the tile"), c.accent, c.tileFill, 3.0}
        << LegiblePair{QStringLiteral("band text"), c.mutedText, c.band}
        << LegiblePair{QStringLiteral("renamed badge"), c.badgeText, c.badgeFill}
        << LegiblePair{QStringLiteral("chosen segment"), c.onChosen, c.chosenFill}
        << LegiblePair{QStringLiteral("other segments"), c.mutedText, c.track}
        << LegiblePair{QStringLiteral("panel glyph tile"), c.onIconTile, c.iconTileFill, 3.0}
        << LegiblePair{QStringLiteral("card text"), c.text, c.cardFill}
        << LegiblePair{QStringLiteral("card muted text"), c.mutedText, c.cardFill}
        << LegiblePair{QStringLiteral("error button"), c.onDanger, c.danger}
        << LegiblePair{QStringLiteral("error glyph"), c.danger, c.cardFill, 3.0}
        << LegiblePair{QStringLiteral("overflow warning glyph"), c.warning, c.tileFill, 3.0}
        << LegiblePair{QStringLiteral("a field's outline on the tile"), AppTheme::of(dark).components.inputBorder,
                       c.tileFill, 3.0}
        << LegiblePair{QStringLiteral("a field's outline on the selected tile"),
                       AppTheme::of(dark).components.inputBorder, c.tileSelectedFill, 3.0};
  // The accents are listed by hand, so a new section accent is covered only once it is added here.
  // The glyph is toned for the theme, but its tint depends on the accent alone and is judged over
  // the tile's fill.
  for (const QRgb accent : {studio::kHeaderAccent, studio::kDocInfoAccent, studio::kClientAccent, studio::kFieldsAccent,
                            studio::kStockAccent, studio::kNotesAccent, studio::kTotalsAccent, studio::kSignaturesAccent,
                            studio::kOtherAccent})
    pairs << LegiblePair{QStringLiteral("section glyph %1").arg(argb(accent).name()), studio::sectionGlyph(accent, dark),
                         studio::sectionTint(accent), 4.5, c.tileFill};
  // The toolbar and the pages look the same in both themes.
  const QColor bar = argb(studio::kBar);
  // Backgrounds that may be see-through name the bar as their base. The page count is the
  // exception: it lies over the theme's surface, so its result can differ between the themes if
  // its fill lets the surface through.
  pairs << LegiblePair{QStringLiteral("toolbar title"), argb(studio::kOnBar), bar}
        << LegiblePair{QStringLiteral("toolbar caption"), argb(studio::kBarCaption), bar, 4.5, bar}
        << LegiblePair{QStringLiteral("toolbar button"), argb(studio::kOnBar), argb(studio::kBarButton), 4.5, bar}
        << LegiblePair{QStringLiteral("zoom pill"), argb(studio::kOnBar), argb(studio::kBarPill), 4.5, bar}
        << LegiblePair{QStringLiteral("saved"), argb(studio::kBarSavedText), bar, 4.5, bar}
        << LegiblePair{QStringLiteral("export"), argb(studio::kOnBar), argb(studio::kExport)}
        << LegiblePair{QStringLiteral("exporting"), argb(studio::kOnBar), argb(studio::kExportBusy)}
        << LegiblePair{QStringLiteral("page selection"), argb(studio::kPageAccent), argb(studio::kPaper), 3.0}
        << LegiblePair{QStringLiteral("page count"), argb(studio::kOnIndicator), argb(studio::kIndicator), 4.5,
                       AppTheme::of(dark).scheme.surface};
  return p;
}

NamedPalette supportPalette(bool dark) {
  NamedPalette p{QStringLiteral("support badges"), {}};
  const QColor card = AppTheme::of(dark).components.cardFill;
  for (const auto& [name, tones] : {std::pair{QStringLiteral("resolved"), help::kResolvedBadge},
                                    std::pair{QStringLiteral("in progress"), help::kInProgressBadge}}) {
    // In the dark theme one tone serves twice: for the resolved badge #52d99f is the text and, at
    // opacity 0.15, also the fill, so changing it moves both sides of the contrast. In the light
    // theme the fill is an opaque tone of its own and the card has no effect.
    const QColor text = argb(dark ? tones.darkText : tones.lightText);
    const QColor fill = dark ? AppTheme::withOpacity(text, tones.darkTint) : argb(tones.lightFill);
    p.pairs << LegiblePair{name, text, fill, 4.5, card};
  }
  return p;
}

NamedPalette designerPalette(bool dark) {
  NamedPalette p{QStringLiteral("designer kinds"), {}};
  const QColor card = AppTheme::of(dark).components.cardFill;
  // Each kind adds five pairs: a label and a glyph for both tint strengths, and one button.
  for (const QRgb kind : {designer::kIndigo, designer::kViolet, designer::kEmerald, designer::kGreen, designer::kAmber,
                          designer::kBlue, designer::kSky, designer::kTeal, designer::kPink, designer::kOrange,
                          designer::kSlate, designer::kSlateDark, designer::kOcean, designer::kPurple, designer::kCyan}) {
    const QColor colour = argb(kind);
    // The tile's tint at rest and under the pointer; its label aimed above 4.5:1, its glyph at 3:1.
    for (const qreal fill : {0.07, 0.14}) {
      // The tint stays see-through here and the card goes along as base. inkOnTint flattens the
      // same tint over the same card, so the opacity and card given to it must match those in the
      // pair, or the ink would be toned for another background than the one measured.
      const QColor tint = AppTheme::withOpacity(colour, fill);
      p.pairs << LegiblePair{QStringLiteral("%1 label on its tint").arg(colour.name()),
                             designer::inkOnTint(colour, fill, card, 5.5), tint, 4.5, card}
              << LegiblePair{QStringLiteral("%1 glyph on its tint").arg(colour.name()),
                             designer::inkOnTint(colour, fill, card, 3.0), tint, 3.0, card};
    }
    // Added once per kind, outside the tint loop, since buttonFill depends on neither the tint nor
    // the theme.
    p.pairs << LegiblePair{QStringLiteral("%1 button").arg(colour.name()), argb(designer::kOnKind),
                           designer::buttonFill(colour)};
  }
  // The check on a picked colour's disc, a graphic.
  for (const QList<QColor>* colours : {&designer::tagColours(), &designer::statusColours()})
    for (const QColor& disc : *colours)
      p.pairs << LegiblePair{QStringLiteral("mark on %1").arg(disc.name()), designer::markOn(disc), disc, 3.0};
  return p;
}

// The screens' fixed colours: the same in both themes, but for the category colours, drawn as
// glyphs on the theme's card.
NamedPalette fixedPalette(bool dark) {
  NamedPalette p{QStringLiteral("screens"), {}};
  auto& pairs = p.pairs;
  const QColor panel = argb(brand::kPanel);
  // The recovery badge repeats the legibleOn call for text and fill because its tint is made from
  // the toned colour, not from the constant itself.
  pairs << LegiblePair{QStringLiteral("brand headline"), argb(brand::kOnPanel), panel}
        << LegiblePair{QStringLiteral("brand feature line"), argb(brand::kOnPanelMuted), panel, 4.5, panel}
        << LegiblePair{QStringLiteral("brand feature glyph"), argb(brand::kOnPanel), argb(brand::kPanelTile), 3.0, panel}
        << LegiblePair{QStringLiteral("setup panel line"), argb(brand::kPanelMutedAlt), panel}
        << LegiblePair{QStringLiteral("setup step reached"), argb(brand::kOnPanel), panel, 3.0}
        << LegiblePair{QStringLiteral("mail sent glyph"), argb(brand::kMailSent), argb(brand::kMailSentFill), 3.0}
        << LegiblePair{QStringLiteral("recovery badge glyph"), legibleOn(argb(brand::kSuccess), AppTheme::of(dark)),
                       AppTheme::withOpacity(legibleOn(argb(brand::kSuccess), AppTheme::of(dark)), 0.15), 3.0,
                       AppTheme::of(dark).scheme.surface}
        << LegiblePair{QStringLiteral("setup done mark"), argb(brand::kDone), AppTheme::of(dark).components.cardFill, 3.0};
  const QColor menuFill = argb(menu::kBackground);
  // The entry's text is itself see-through at 0.85, so pairContrast blends it into the menu's fill
  // and the measured contrast is lower than that of the full colour.
  pairs << LegiblePair{QStringLiteral("menu entry"), AppTheme::withOpacity(argb(menu::kOnMenu), 0.85), menuFill, 4.5, menuFill};
  // The divisor must stay a floating-point number: 0x26 / 255.0 is 38 / 255, about 0.15, while
  // integer division would give 0 and leave no tint at all.
  for (const QRgb accent : {menu::kFinanceAccent, menu::kToolsAccent, menu::kRecordsAccent})
    pairs << LegiblePair{QStringLiteral("chosen menu entry %1").arg(argb(accent).name()), argb(accent),
                         AppTheme::withOpacity(argb(accent), 0x26 / 255.0), 4.5, menuFill};
  for (const QRgb category : {records::kContacts, records::kCatalogue, records::kGeneral})
    pairs << LegiblePair{QStringLiteral("category badge %1").arg(argb(category).name()), inkOnFill(argb(category)),
                         argb(category)};
  // The last pair reads the dark scheme's error colour whatever `dark` says, so it appears
  // unchanged in the lists of both themes.
  pairs << LegiblePair{QStringLiteral("layout error banner"), argb(kAuthErrorColor), argb(records::kBannerFill)}
        << LegiblePair{QStringLiteral("unsaved notice"), argb(records::kNoticeText), argb(records::kNoticeFill)}
        << LegiblePair{QStringLiteral("stock figure"), legibleOn(argb(records::kStock), AppTheme::of(dark)),
                       AppTheme::of(dark).components.cardFill}
        << LegiblePair{QStringLiteral("picture button glyph"), argb(pictures::kOnPicture), argb(pictures::kButtonShade),
                       3.0}
        << LegiblePair{QStringLiteral("zoom glyph"), argb(pictures::kOnPicture), argb(pictures::kZoomShade), 3.0}
        << LegiblePair{QStringLiteral("broken picture glyph"), argb(pictures::kBrokenGlyph), argb(pictures::kStage), 3.0,
                       argb(pictures::kStage)}
        << LegiblePair{QStringLiteral("required tag"), argb(kAuthErrorColor), argb(onboarding::kRequiredFill)}
        << LegiblePair{QStringLiteral("detected tag"), argb(kConfirmColor), argb(onboarding::kDetectedFill)}
        << LegiblePair{QStringLiteral("danger button"), inkOnFill(argb(kAuthErrorColor)), argb(kAuthErrorColor)}
        << LegiblePair{QStringLiteral("danger button, dark"), inkOnFill(AppTheme::darkScheme().error),
                       AppTheme::darkScheme().error};
  // A category's glyph on its colour's tint, on the page and on a card.
  const ThemeData& theme = AppTheme::of(dark);
  // Each stored colour gives three pairs: its glyph on the page, its glyph on a card, and the
  // check on the full colour.
  for (const QString& stored : categoryPalette()) {
    // Goes through the same text form as a saved category: "#4CAF50" has six digits and so becomes
    // the opaque 0xFF4CAF50. A malformed entry would not stop the loop but be measured as the
    // neutral grey.
    const QColor colour = storedColour(stored);
    // legibleOnTint is given the theme and not `under`, so a single tone per colour has to read on
    // both backgrounds.
    for (const QColor& under : {theme.scheme.surface, theme.components.cardFill})
      pairs << LegiblePair{QStringLiteral("category glyph %1 on %2").arg(stored, under.name()),
                           legibleOnTint(colour, kCategoryTint, theme, 3.0), AppTheme::withOpacity(colour, kCategoryTint), 3.0,
                           under};
    // The check stands on the colour at full strength, so neither page nor card matters and one
    // pair is enough.
    pairs << LegiblePair{QStringLiteral("check on category colour %1").arg(stored), inkOnFill(colour), colour, 3.0};
  }
  for (const QRgb swatch : calendar_link::palette())
    pairs << LegiblePair{QStringLiteral("calendar swatch %1").arg(argb(swatch).name()), inkOnFill(argb(swatch)),
                         argb(swatch), 3.0};
  return p;
}

}  // namespace

// A new group has to be added to this list as well, or its pairs are never returned.
QList<NamedPalette> screenPalettes(bool dark) {
  return {studioPalette(dark), supportPalette(dark), designerPalette(dark), fixedPalette(dark)};
}

}  // namespace brivanta::theme
