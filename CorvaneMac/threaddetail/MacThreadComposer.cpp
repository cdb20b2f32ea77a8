#include "threaddetail/MacThreadComposer.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacFieldFrame.h"
#include "design/MacGrowingTextEdit.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "design/MacSymbolGlyph.h"
#include "design/MacTextLabel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threaddetail/MacSendModePicker.h"
#include "threaddetail/MacStagedPhotoStrip.h"
#include "threaddetail/detail/ComposerStyles.h"
#include "threaddetail/detail/DictationPressButton.h"
#include "threads/MacThreadModel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int HairlineHeight = 1;
constexpr int StackHorizontalPadding = 12;
constexpr int StackVerticalPadding = 9;
constexpr int StackSpacing = 6;
constexpr int NoticePadding = 4;
constexpr int NoticeSpacing = 5;
constexpr qreal NoticeSymbolPoints = 10.5;
constexpr qreal NoticePoints = 11;
constexpr qreal InputRowRadius = 11;
constexpr int InputRowHorizontalPadding = 6;
constexpr int InputRowVerticalPadding = 4;
// At the UI scale.
constexpr qreal InputRowSpacing = 5;
constexpr qreal RowButtonWidth = 26;
constexpr qreal RowButtonHeight = 28;
constexpr qreal SendSide = 26;
constexpr int SendBottomPadding = 1;

const MacGrowingTextEdit::Metrics FieldMetrics{.textPoints = 12.5,
                                               .verticalPadding = 5,
                                               .minimumHeight = 28,
                                               .minimumLines = 1,
                                               .maximumLines = 5,
                                               .scaled = true};

// A fixed frame at the row's bottom with `button` centred in it, clear of `bottomPadding`.
QWidget* framed(MacButton* button, int bottomPadding = 0)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, bottomPadding);
    layout->addWidget(button, 0, Qt::AlignCenter);
    return frame;
}

QString placeholderOf(const MacThreadModel& model)
{
    if (!model.card().route)
        return localized("This session can't take messages");
    return model.stagedPhotos().isEmpty() ? localized("Reply to thread…") : localized("Add a caption (optional)…");
}

}  // namespace

QList<QUrl> chooseAttachableImageFiles(QWidget* parent)
{
    QFileDialog chooser(parent);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setNameFilter(u"*.png *.jpg *.jpeg *.heic *.heif *.webp *.gif *.tif *.tiff"_s);
    chooser.setLabelText(QFileDialog::Accept, localized("Attach"));
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.selectedUrls();
}

MacThreadComposer::MacThreadComposer(MacThreadModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_notice(makeNotice())
    , m_picker(new MacSendModePicker)
    , m_strip(new MacStagedPhotoStrip)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(StackHorizontalPadding, HairlineHeight + StackVerticalPadding, StackHorizontalPadding,
                              StackVerticalPadding);
    stack->setSpacing(StackSpacing);
    stack->addWidget(m_notice, 0, Qt::AlignLeft);
    stack->addWidget(m_picker, 0, Qt::AlignLeft);
    stack->addWidget(m_strip);
    stack->addWidget(makeInputRow());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_picker, &MacSendModePicker::modeRequested, this, [this](MacThreadModel::SendMode mode) {
        if (m_model)
            m_model->setSendMode(mode);
    });
    connect(m_strip, &MacStagedPhotoStrip::removeRequested, this, [this](const QUuid& id) {
        if (m_model)
            m_model->removeStagedPhoto(id);
    });
    connect(m_attach, &QAbstractButton::clicked, this, &MacThreadComposer::attach);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->send();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncingDraft && m_model)
            m_model->setDraft(m_field->toPlainText());
    });
    if (m_model) {
        connect(m_model, &MacThreadModel::changed, this, &MacThreadComposer::refresh);
        connect(m_model, &MacThreadModel::draftChanged, this, &MacThreadComposer::syncDraft);
    }
    MacEnvironment::observe(this, [this] { m_hairline = MacThreadPalette::separator.resolve(this); });
    syncDraft();
    refresh();
}

void MacThreadComposer::install(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

MacButton* MacThreadComposer::dictationButton() const
{
    return m_dictation;
}

QWidget* MacThreadComposer::makeNotice()
{
    auto* notice = new QWidget;
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(NoticePadding, 0, NoticePadding, 0);
    row->setSpacing(NoticeSpacing);
    row->addWidget(new MacSymbolGlyph(u"eye"_s, {.points = NoticeSymbolPoints}, MacThreadPalette::secondaryInk), 0,
                   Qt::AlignVCenter);
    auto* label = new MacTextLabel(localized("Read-only history · live session required to reply"),
                                   MacTextLabel::Font::callout, MacThreadPalette::secondaryInk);
    label->sized(NoticePoints, QFont::Normal).unscaled();
    row->addWidget(label, 0, Qt::AlignVCenter);
    return notice;
}

QWidget* MacThreadComposer::makeInputRow()
{
    m_inputRow = new MacFieldFrame(InputRowRadius, MacThreadPalette::canvas);
    auto* row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(InputRowHorizontalPadding, InputRowVerticalPadding, InputRowHorizontalPadding,
                            InputRowVerticalPadding);

    m_attach = new MacButton(QString(), ComposerStyles::attach());
    m_attach->setObjectName(u"thread-attach-photo"_s);
    m_attach->setIcon(macSymbol(u"photo.badge.plus"_s));
    m_attach->setAccessibleName(localized("Attach image"));
    m_attach->setToolTip(localized("Attach images (up to 4)"));

    m_dictation = new DictationPressButton(m_model);
    m_dictation->setObjectName(u"thread-dictate"_s);
    m_dictation->setAccessibleDescription(localized("Tap to record with auto-stop, or hold and release."));
    QWidget* dictationFrame = framed(m_dictation);

    m_field = new MacGrowingTextEdit(FieldMetrics);
    m_field->setObjectName(u"thread-composer"_s);
    m_inputRow->watchFocus(m_field);

    m_send = new MacButton(QString(), ComposerStyles::send());
    m_send->setObjectName(u"thread-send"_s);
    m_send->setIcon(macSymbol(u"arrow.up"_s));
    m_send->setAccessibleName(localized("Send"));
    m_send->setToolTip(sendHelp());
    QWidget* sendFrame = framed(m_send, SendBottomPadding);

    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(dictationFrame, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    row->addWidget(sendFrame, 0, Qt::AlignBottom);
    MacEnvironment::observe(m_inputRow, [this, row, dictationFrame, sendFrame] {
        const MacControlEnvironment environment = MacControlEnvironment::of(m_inputRow);
        row->setSpacing(LayoutMetrics::pixels(environment.scaled(InputRowSpacing)));
        dictationFrame->setFixedSize(int(std::ceil(environment.scaled(RowButtonWidth))),
                                     int(std::ceil(environment.scaled(RowButtonHeight))));
        sendFrame->setFixedSize(int(std::ceil(environment.scaled(SendSide))),
                                int(std::ceil(environment.scaled(SendSide))) + SendBottomPadding);
    });
    return m_inputRow;
}

QString MacThreadComposer::sendHelp()
{
    const QString shortcut = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
    return localized("Send message (%1)").arg(shortcut);
}

void MacThreadComposer::refresh()
{
    if (!m_model)
        return;
    const MacThreadModel& model = *m_model;
    const bool canReply = model.canReply();
    const bool gone = model.problem() && model.problem()->kind == MacThreadModel::Problem::Kind::gone;
    m_notice->setVisible(!model.card().route && !gone);

    const QList<MacThreadModel::SendMode> modes = model.availableSendModes();
    m_picker->setVisible(modes.size() >= 2);
    // A chosen mode the turn no longer offers shows as queue; the model keeps it until a press.
    m_picker->showModes(modes, modes.contains(model.sendMode()) ? model.sendMode() : MacThreadModel::SendMode::queue);

    if (model.stagedPhotos() != m_shownPhotos) {
        m_shownPhotos = model.stagedPhotos();
        m_strip->setPhotos(m_shownPhotos);
    }
    m_strip->setVisible(!m_shownPhotos.isEmpty());

    m_attach->setEnabled(canReply && model.stagedPhotos().size() < MacThreadModel::MaximumStagedPhotos);
    refreshDictation();
    refreshField();
    m_send->setEnabled(model.canSend());
}

void MacThreadComposer::refreshDictation()
{
    const MacThreadModel& model = *m_model;
    const bool recording = model.recorder() != nullptr;
    const std::optional<VoiceDraft>& voice = model.voice();
    const bool voiceHasText = voice && voice->text;
    const std::pair look{recording, model.canReply()};
    if (m_dictationLook != look) {
        m_dictationLook = look;
        m_dictation->setButtonStyle(ComposerStyles::dictation(look.first, look.second));
        m_dictation->setIcon(macSymbol(recording ? u"stop.fill"_s : u"mic.fill"_s));
    }
    QString label = localized("Dictate to this thread");
    QString help = label;
    if (recording) {
        label = help = localized("Stop dictation");
    } else if (voiceHasText) {
        label = localized("Continue dictation");
        help = localized("Add more to voice draft");
    }
    if (m_dictation->accessibleName() != label)
        m_dictation->setAccessibleName(label);
    m_dictation->setToolTip(help);
    m_dictation->setEnabled(model.canReply() && !(voice && !voice->text && !recording));
}

void MacThreadComposer::refreshField()
{
    m_field->setPlaceholder(placeholderOf(*m_model));
    m_field->setEnabled(m_model->canReply());
}

void MacThreadComposer::syncDraft()
{
    if (!m_model || m_field->toPlainText() == m_model->draft())
        return;
    // The model's draft changed elsewhere (sent, or a voice draft moved in): shown with the caret
    // at its end.
    m_syncingDraft = true;
    m_field->setPlainText(m_model->draft());
    m_field->moveCursor(QTextCursor::End);
    m_syncingDraft = false;
}

void MacThreadComposer::attach()
{
    if (!m_model || !m_model->canReply() || m_model->stagedPhotos().size() >= MacThreadModel::MaximumStagedPhotos)
        return;
    const QPointer<MacPanelState> panel = MacEnvironment::value<MacPanelStateKey>(this);
    const QPointer<MacThreadModel> model = m_model;
    if (panel)
        panel->setModalOpen(true);
    // The chooser runs its own event loop: this view, the model or the panel may be gone after it.
    const auto choose = m_hooks.chooseImageFiles;
    const QList<QUrl> chosen = choose(window());
    if (panel)
        panel->setModalOpen(false);
    if (!chosen.isEmpty() && model) {
        AsyncTask::startNow("attach images", [model, chosen](CancelToken) -> QCoro::Task<> {
            if (model)
                co_await model->attachImageFiles(chosen);
        });
    }
    if (panel && panel->visible())
        panel->hooks().raise();
}

void MacThreadComposer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(QRect(0, 0, width(), HairlineHeight), m_hairline);
}
