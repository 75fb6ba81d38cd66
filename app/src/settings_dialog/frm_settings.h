// The settings dialog: six tabs over the module variables of the settings, live previews of the
// thumbnail, watermark, effects and filters on the program's sample image, and Apply.
#pragma once

#include "automation/client.h"
#include "settings/settings.h"

#include <QDialog>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace app {

class ColorBox;
class DialogEffectValues;
class WatermarkImages;

class frmSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmSettings(QWidget* owner = nullptr);
    ~frmSettings() override;

    // ---- the controls, named as the user and the tests know them --------------------------------
    QTabWidget* SSTab1 = nullptr;

    // Web Page
    QLineEdit* txtTimeout = nullptr;
    QLineEdit* txtDelayTime = nullptr;
    QLineEdit* txtSnapWidth = nullptr;
    QLineEdit* txtSnapHeight = nullptr;
    QCheckBox* chkSnapDimension = nullptr;
    QCheckBox* chkEnableActiveX = nullptr;
    QCheckBox* chkEnableJava = nullptr;
    QCheckBox* chkEnableScript = nullptr;
    QCheckBox* chkSetForceSnap = nullptr;
    QLineEdit* txtIgnoreFiles = nullptr;
    QSlider* ThreadsCountSlider = nullptr;
    QLabel* lblThreadsCount = nullptr;

    // Thumbnail
    QLineEdit* txtImageWidth = nullptr;
    QLineEdit* txtImageHeight = nullptr;
    QCheckBox* chkFullSnapshot = nullptr;
    QComboBox* cboImageType = nullptr;
    QSlider* JpegSlider = nullptr;
    QLabel* lblJpegQuality = nullptr;
    QLineEdit* txtOutputFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdOpen = nullptr;
    QCheckBox* chkImageGray = nullptr;
    QCheckBox* chkImageBlackAndWhite = nullptr;
    QCheckBox* chkImageAspect = nullptr;

    // Watermark
    QLineEdit* txtWatermarkText = nullptr;
    QLineEdit* txtWatermarkX = nullptr;
    QLineEdit* txtWatermarkY = nullptr;
    QPushButton* cmdWatermarkColor = nullptr;
    QPushButton* cmdWatermarkFont = nullptr;
    QPushButton* cmdStyleColor = nullptr;
    QComboBox* cboDrawStyle = nullptr;
    QLineEdit* txtWatermarkImage = nullptr;
    QPushButton* cmdBrowseWatermarkImage = nullptr;
    QPushButton* cmdWatermarkRemove = nullptr;
    QLineEdit* txtWatermarkImageLeft = nullptr;
    QLineEdit* txtWatermarkImageTop = nullptr;
    QToolButton* cmdWatermarkTL = nullptr;
    QToolButton* cmdWatermarkTR = nullptr;
    QToolButton* cmdWatermarkBL = nullptr;
    QToolButton* cmdWatermarkBR = nullptr;
    QLabel* lblThumbnailSize = nullptr;

    // Effects (the per-effect boxes are found by name: chk<Effect>, pic<Color>, txt<Size>)
    QCheckBox* chkRotateEffects = nullptr;
    QLineEdit* txtFrameEffectSliceFile = nullptr;
    QPushButton* cmdFrame = nullptr;
    QLineEdit* txtVignetteEffectFile = nullptr;
    QPushButton* cmdVignette = nullptr;

    // Options
    QLineEdit* txtMaxViewerCount = nullptr;
    QLineEdit* txtViewerPageSize = nullptr;

    QPushButton* cmpApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    /// The hidden engine of the effects and filters previews, and the viewers (null when the
    /// component is not installed).
    automation::Dispatch Mirovex;
    automation::Dispatch Lumivane1;
    automation::Dispatch ThumbnailSample;
    automation::Dispatch WatermarkSample;
    automation::Dispatch EffectsSample;
    automation::Dispatch FilterSample;

    /// The sample image every preview starts from.
    QString SampleImagePath;
    /// False while the controls are being filled: no preview runs then.
    bool Loaded = false;

    /// A check box of an effect ("FrameSolid") or, with the "Filter" prefix, of a filter.
    QCheckBox* effectCheck(const QString& effect) const;
    QCheckBox* filterCheck(const QString& filter) const;
    /// A colour box by its setting's name ("FrameSolidColor1").
    ColorBox* colorBox(const QString& setting) const;
    /// A size or angle box by its setting's name ("RotateAngle").
    QLineEdit* sizeBox(const QString& setting) const;

    // ---- previews: each asks for a run; runs asked for before one starts are made once, with the
    // values the controls hold then -------------------------------------------------------------
    void ShowThumbnailSample();
    void ShowWatermarkSample();
    void ShowEffectsSample();
    void ShowFilterSample();
    /// Runs the previews asked for at once (tests and the window renderer).
    void flushPreviews();
    /// How many preview runs have been made, by kind (coalescing is visible here).
    int previewRuns(int kind) const;
    enum PreviewKind { kThumbnail = 1, kWatermark = 2, kEffects = 4, kFilter = 8 };

    // ---- handlers ----------------------------------------------------------------------------------
    /// Saves every setting the dialog shows. True when every value was stored; otherwise one
    /// message named the store.
    bool cmpApply_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdBrowse_Click();
    void cmdOpen_Click();
    void cmdWatermarkColor_Click();
    void cmdStyleColor_Click();
    void cmdWatermarkFont_Click();
    void cmdFrame_Click();
    void cmdVignette_Click();
    void cmdBrowseWatermarkImage_Click();
    void cmdWatermarkRemove_Click();
    void cmdWatermarkTL_Click();
    void cmdWatermarkTR_Click();
    void cmdWatermarkBL_Click();
    void cmdWatermarkBR_Click();
    void PickBoxColor(ColorBox* box);

    /// Every way the dialog ends (OK, Cancel, Esc, the close box). Ended without OK, the module
    /// variables its handlers wrote take back the values they had when it opened or at the last
    /// Apply, so nothing cancelled stays in force.
    void done(int result) override;

private:
    void buildUi();
    QWidget* buildWebPageTab();
    QWidget* buildThumbnailTab();
    QWidget* buildWatermarkTab();
    QWidget* buildEffectsTab();
    QWidget* buildFiltersTab();
    QWidget* buildOptionsTab();
    QWidget* hostViewer(automation::Dispatch& viewer, QWidget* parent);
    void connectHandlers();
    void Form_Load();
    void SSTab1_Click();

    // Number boxes. While the user types, a box keeps what is typed (only the characters its
    // number can hold) and the preview follows the number read from it; the box's correction is
    // made when editing ends (focus leaves, Enter, Apply, OK) or at once when code sets the text.
    enum class NumberBox {
        NotNegative, ///< browser size: digits, a sign and a decimal point; below 0 becomes 0
        Position, ///< watermark positions: digits; below 1 becomes 1, kept in the variable
        Real, ///< effect sizes and angles: digits, a sign and a decimal point
    };
    struct NumberBoxUse {
        NumberBox kind;
        int32_t* variable = nullptr; ///< positions only
    };
    void addNumberBox(QLineEdit* box, NumberBox kind, int32_t* variable = nullptr);
    void numberBox_Typed(QLineEdit* box);
    void numberBox_Finished(QLineEdit* box);
    /// Ends the editing of every number box (Apply and OK read the corrected numbers).
    void finishNumberBoxes();

    // Text box handlers (their Change events).
    void wholeNumberBox_Change(QLineEdit* box, bool noNegative);
    void imageSize_Change(QLineEdit* box, int32_t& variable);
    void atLeastOne_Change(QLineEdit* box, int32_t& variable);
    /// Apply's bounds on the values the batch can use; boxes show what was kept.
    void boundValuesForTheBatch();

    /// Sets a box's text from inside its own handler without running the handler again.
    void rewrite(QLineEdit* box, const QString& text);
    /// The image dialog of the three image buttons; "" after Cancel.
    QString pickImageFile();
    /// Places the watermark image at a corner of the thumbnail.
    void placeWatermark(bool right, bool bottom, bool rewriteSize);
    /// The watermark image's pixel size through the hidden viewer, also kept in the settings. An
    /// image beyond kMaxWatermarkSide a side is not decoded: its size is read from its header,
    /// scaled down to fit, and the user told so once.
    std::optional<std::pair<int32_t, int32_t>> loadWatermarkImageSize();
    /// Draws the watermark image on the watermark preview. One much larger than it is drawn is
    /// reduced once, away from this thread; the preview runs again when it is ready.
    void drawWatermarkImage(const Settings& s);

    void runPendingPreviews();
    void runThumbnailSample();
    void runWatermarkSample();
    void runEffectsSample();
    void runFilterSample();
    void viewerSetUp(automation::Dispatch& viewer);
    /// Writes the engine's picture to `name` in the program folder through a temporary file and a
    /// rename; the file's path, or "" when it could not be written.
    QString saveEngineJpeg(const QString& name);

    QHash<QString, QWidget*> m_named;
    std::unique_ptr<DialogEffectValues> m_values;
    QTimer m_previewTimer;
    int m_pending = 0;
    int m_runs[9] = {};
    QLineEdit* m_rewriting = nullptr;
    QHash<QLineEdit*, NumberBoxUse> m_numberBoxes;
    /// The module variables when the dialog opened, or as the last Apply left them.
    Settings m_kept;
    /// The watermark images the preview has made, in a folder of the dialog's own.
    std::shared_ptr<WatermarkImages> m_watermarks;
    std::unique_ptr<QTemporaryDir> m_watermarkFolder;
    QString m_toldOversize; // the image the user was last told is drawn smaller
    QString m_makingWatermark; // the image (and size) being reduced on the pool
};

/// Apply's rule for the ignore list: lower case, "," and CR LF as separators besides " ", empty
/// tokens dropped, a "." put in front where missing, joined with ",".
QString NormalizeIgnoreFiles(const QString& text);

/// Whether a preview may be made `width` by `height` pixels (each side 1 to 16384, 4 M pixels).
bool previewSizeFits(int64_t width, int64_t height);

/// The whole number a number box holds, halves to even: what Val reads from it or, with
/// `wholeText`, the text as a whole (anything else in it raises Type mismatch). A number beyond a
/// whole number's range, however long, is taken as the nearest end of that range, so that the
/// dialog's bounds treat it as any other number too large.
int32_t boxWholeNumber(const QString& text, bool wholeText = false);

} // namespace app
