// The Lumivane control object: _DLumivane by DISPID over a ViewerModel, its window through
// IWidgetProvider, and the stock mouse events of _DLumivaneEvents.
#pragma once

#include "core/property_bag.h"
#include "core/viewer_edits.h"
#include "core/viewer_model.h"
#include "core/viewer_output.h"
#include "core/viewer_saving.h"
#include "ctrl/lumivane_ctrl.h"

#include "automation/events.h"
#include "automation/widget.h"
#include "image_buffers.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class QObject;

namespace lumivane {

class LumivaneObject final : public automation::EventSourceObject,
                             public automation::IWidgetProvider,
                             public typelib::ILumivaneBuffers {
public:
    LumivaneObject();
    ~LumivaneObject() override;

    automation::HRESULT queryInterface(const automation::Guid& iid, void** out) override
    {
        return DispatchObject::queryInterface(iid, out);
    }
    uint32_t addRef() override { return DispatchObject::addRef(); }
    uint32_t release() override { return DispatchObject::release(); }

    /// The window, made on first request (and again after the host destroyed it).
    QWidget* widget() override;
    CLumivaneCtrl* view() const { return m_view; }

    // ILumivaneBuffers: LoadImage and the SaveAs members without files.
    void loadImageData(const QByteArray& bytes) override;
    void loadImageDecoded(const QByteArray& bytes, QImage decoded) override;
    bool saveImageData(const QString& extension, QByteArray& out) override;
    bool saveImageDataCoded(const QString& extension, QByteArray& out, jpegdecode::Coefficients& units) override;
    ViewerModel& model() { return *m_model; }

    /// Property persistence (load, save, reset) through a bag.
    void exchange(PropertyBag& bag, ExchangeMode mode);

    /// What AboutBox shows (an application-modal box that does not block the call); replaceable.
    static std::function<void(QWidget* parent)>& aboutBoxHandler();

protected:
    automation::HRESULT invokeMember(const automation::MemberInfo& member, uint16_t kind, automation::CallArgs& args,
        automation::Variant& result) override;
    void* queryExtra(const automation::Guid& iid) override;

public:
    // The parts the member rows work on.
    ViewerModel& part(std::type_identity<ViewerModel>) { return *m_model; }
    ViewerEdits& part(std::type_identity<ViewerEdits>) { return *m_edits; }
    ViewerSaving& part(std::type_identity<ViewerSaving>) { return *m_saving; }
    ViewerOutput& part(std::type_identity<ViewerOutput>) { return *m_output; }
    Properties& part(std::type_identity<Properties>) { return m_model->properties(); }

    // The members that need the object itself (the window, or the model and saving together).
    void putFileName(const QString& path);
    void loadImage(const QString& path);
    void clearImage();
    void loadFrame(const QString& path, int32_t page);
    /// The shown pixel's colour, or one channel of it (shift 0, 8, 16); -1 for the whole colour.
    int32_t pixelColor(int32_t x, int32_t y, int shift) const;
    void aboutBox();

    /// Members of the type table without a row, or with two; empty when every member has one.
    static const std::vector<std::string>& memberProblems();

private:
    void connectView();

    std::shared_ptr<ViewerModel> m_model;
    std::unique_ptr<ViewerEdits> m_edits; // work on *m_model, which outlives them
    std::unique_ptr<ViewerSaving> m_saving;
    std::unique_ptr<ViewerOutput> m_output; // prints with the window as the dialog's parent
    QPointer<CLumivaneCtrl> m_view;
    std::unique_ptr<QObject> m_signalContext;
};

} // namespace lumivane
