// The table of interface texts. Exact characters matter: U+FE0F follows some pictographs, and
// Hindi nukta letters are written as the base letter followed by U+093C.
#include "app/langstrings.h"

using namespace Qt::StringLiterals;

namespace {

// The English texts; their key order is the order every language shares, and placeholders such as
// {limit} and {speed} are left for translate to fill.
TextList english_texts()
{
    // Returned by value, so each call builds a fresh list; mizo_texts edits its own copy and
    // leaves the English table untouched.
    return {
        {u"app_title"_s, u"Sorvane"_s},
        {u"contact_dev"_s, u"Contact Developer ↗"_s},
        {u"theme_label"_s, u"🎨 Theme:"_s},
        {u"lang_label"_s, u"🌐 Language:"_s},
        {u"download_url"_s, u"Download URL (Queue Limit: {limit}):"_s},
        {u"url_placeholder"_s, u"Paste video / audio link here..."_s},
        {u"paste"_s, u"Paste"_s},
        {u"add_queue"_s, u"Add to Queue ➕"_s},
        {u"download_now"_s, u"Download Now ⚡"_s},
        {u"quality"_s, u"Quality:"_s},
        {u"save_to"_s, u"Save to:"_s},
        {u"browse"_s, u"Browse"_s},
        {u"subtitle"_s, u"Subtitle:"_s},
        {u"col_id"_s, u"#"_s},
        {u"col_title"_s, u"File / URL"_s},
        {u"col_format"_s, u"Format"_s},
        {u"col_status"_s, u"Status"_s},
        {u"col_progress"_s, u"Progress"_s},
        {u"col_path"_s, u"Save Path"_s},
        {u"ctx_pause"_s, u"⏸️ Pause"_s},
        {u"ctx_resume"_s, u"▶️ Resume"_s},
        {u"ctx_stop"_s, u"⏹️ Stop Download"_s},
        {u"ctx_open_loc"_s, u"📁 Open File Location"_s},
        {u"ctx_open_file"_s, u"▶️ Open / Play File"_s},
        {u"ctx_remove"_s, u"🗑️ Remove Selected Item"_s},
        {u"ctx_clear"_s, u"🧹 Clear All Queue Items"_s},
        {u"ctx_props"_s, u"ℹ️ Properties"_s},
        {u"btn_start_all"_s, u"Start All Downloads ▶"_s},
        {u"btn_clear_comp"_s, u"Clear Completed"_s},
        {u"btn_clear_all"_s, u"Clear All"_s},
        {u"btn_extension"_s, u"Browser Extension"_s},
        {u"lbl_parallel"_s, u"Parallel Connections (Quillon Engine v1.0.0 Ultra Max):"_s},
        {u"idle_ready"_s, u"Idle / Ready"_s},
        {u"warn_link"_s, u"Please enter a valid URL."_s},
        {u"warn_limit"_s, u"No more than {limit} links can be queued!"_s},
        {u"ask_clear_all"_s, u"Are you sure you want to clear all queue items?"_s},
        {u"file_not_found"_s, u"File or destination folder not found!"_s},
        {u"complete"_s, u"Download Complete! ✓"_s},
        {u"failed"_s, u"Failed"_s},
        {u"error_occ"_s, u"Error occurred"_s},
        {u"status_downloading"_s, u"Downloading • {speed}"_s},
        {u"status_merging"_s, u"Merging Streams..."_s},
        {u"status_analyzing"_s, u"Analyzing..."_s},
        {u"status_paused"_s, u"Paused"_s},
        {u"status_stopped"_s, u"Stopped"_s},
        {u"status_queued"_s, u"Queued"_s},
        {u"status_completed"_s, u"Completed"_s},
        {u"status_error"_s, u"Error"_s},
    };
}

// The Hindi texts list the same keys in the same order as the English ones, and the {limit} and
// {speed} placeholders are kept inside the translated sentences so translate fills them in the
// same way.
TextList hindi_texts()
{
    // Some entries keep an English word or put the English name in brackets beside the Hindi, and
    // app_title is the same in all three languages.
    return {
        {u"app_title"_s, u"Sorvane"_s},
        {u"contact_dev"_s, u"Developer से संपर्क करें ↗"_s},
        {u"theme_label"_s, u"🎨 थीम:"_s},
        {u"lang_label"_s, u"🌐 भाषा:"_s},
        {u"download_url"_s, u"डाउनलोड URL (कतार सीमा: {limit}):"_s},
        {u"url_placeholder"_s, u"यहाँ वीडियो / ऑडियो लिंक पेस्ट करें..."_s},
        {u"paste"_s, u"पेस्ट करें"_s},
        {u"add_queue"_s, u"कतार में जोड़ें ➕"_s},
        {u"download_now"_s, u"अभी डाउनलोड करें ⚡"_s},
        {u"quality"_s, u"क्वालिटी:"_s},
        {u"save_to"_s, u"यहाँ सहेजें:"_s},
        {u"browse"_s, u"ब्राउज़ करें"_s},
        {u"subtitle"_s, u"सबटाइटल्स:"_s},
        {u"col_id"_s, u"#"_s},
        {u"col_title"_s, u"फ़ाइल / URL"_s},
        {u"col_format"_s, u"प्रारूप"_s},
        {u"col_status"_s, u"स्थिति"_s},
        {u"col_progress"_s, u"प्रगति"_s},
        {u"col_path"_s, u"फ़ोल्डर पथ"_s},
        {u"ctx_pause"_s, u"⏸️ रोकें (Pause)"_s},
        {u"ctx_resume"_s, u"▶️ फिर शुरू करें (Resume)"_s},
        {u"ctx_stop"_s, u"⏹️ डाउनलोड बंद करें (Stop)"_s},
        {u"ctx_open_loc"_s, u"📁 फ़ाइल स्थान खोलें"_s},
        {u"ctx_open_file"_s, u"▶️ फ़ाइल चलाएं / खोलें"_s},
        {u"ctx_remove"_s, u"🗑️ चयनित हटाएँ"_s},
        {u"ctx_clear"_s, u"🧹 सभी कतार साफ़ करें"_s},
        {u"ctx_props"_s, u"ℹ️ विवरण (Properties)"_s},
        {u"btn_start_all"_s, u"सभी डाउनलोड शुरू करें ▶"_s},
        {u"btn_clear_comp"_s, u"पूर्ण हुए हटाएं"_s},
        {u"btn_clear_all"_s, u"सभी हटाएं"_s},
        {u"btn_extension"_s, u"ब्राउज़र एक्सटेंशन"_s},
        {u"lbl_parallel"_s, u"समानांतर कनेक्शन (Quillon Engine v1.0.0 Ultra Max):"_s},
        {u"idle_ready"_s, u"तैयार / निष्क्रिय"_s},
        {u"warn_link"_s, u"कृपया लिंक दर्ज करें।"_s},
        {u"warn_limit"_s, u"कतार में {limit} से अधिक लिंक नहीं जोड़े जा सकते!"_s},
        {u"ask_clear_all"_s, u"क्या आप सचमुच सभी कतार हटाना चाहते हैं?"_s},
        {u"file_not_found"_s, u"फ़ाइल या फ़ोल्डर नहीं मिला!"_s},
        {u"complete"_s, u"डाउनलोड पूर्ण! ✓"_s},
        {u"failed"_s, u"विफल"_s},
        {u"error_occ"_s, u"त्रुटि उत्पन्न हुई"_s},
        {u"status_downloading"_s, u"डाउनलोड जारी • {speed}"_s},
        {u"status_merging"_s, u"स्ट्रीम मर्ज हो रहा है..."_s},
        {u"status_analyzing"_s, u"विश्लेषण जारी..."_s},
        {u"status_paused"_s, u"रोका गया"_s},
        {u"status_stopped"_s, u"बंद"_s},
        {u"status_queued"_s, u"कतारबद्ध"_s},
        {u"status_completed"_s, u"पूर्ण हुआ"_s},
        {u"status_error"_s, u"त्रुटि"_s},
    };
}

// Mizo shares the English texts but for its own sentences.
TextList mizo_texts()
{
    // Starting from the English list makes the Mizo keys and their order identical to the English
    // ones, which keeps the shared key order without listing the keys twice.
    TextList texts = english_texts();
    // Only these user-facing sentences differ; every other key keeps its English text, and
    // warn_limit keeps its {limit} placeholder so translate still fills it.
    const QHash<QString, QString> own = {
        {u"url_placeholder"_s, u"Video / Audio link hetah paste rawh..."_s},
        {u"warn_link"_s, u"Khawngaihin Link chhu lut rawh."_s},
        {u"warn_limit"_s, u"Link {limit} aia tam queue-ah i dah thei lo!"_s},
        {u"ask_clear_all"_s, u"Queue list zawng zawng hi i paih vek duh tak tak em?"_s},
        {u"file_not_found"_s, u"File emaw Save folder hi a la awm lo!"_s},
    };
    // value(key, text) returns the English text when a key has no Mizo sentence, so paste stays
    // Paste while warn_link takes the Mizo sentence; a key here that English lacks is never
    // visited and so has no effect.
    for (auto& [key, text] : texts)
        text = own.value(key, text);
    return texts;
}

} // namespace

// Built on the first call and shared afterwards; the language guarantees that a function-local
// static is initialized only once, even when threads race to that first call.
const std::vector<LangTable>& LANG_STRINGS()
{
    // Mizo is listed first; texts_of matches a language by this name and keeps the Mizo entry as
    // the fallback for any name that is not listed.
    static const std::vector<LangTable> table = {
        {u"Mizo"_s, mizo_texts()}, {u"English"_s, english_texts()}, {u"Hindi"_s, hindi_texts()}};
    return table;
}
