/* Internal: the class link's test hook (not part of the public interface;
 * C++ only). */
#ifndef TC_CLASS_INTERNAL_H
#define TC_CLASS_INTERNAL_H

namespace tc
{

/* The moments of a send at which a test stops the server or the process. */
enum class ClassStage {
    SentNotCommitted,        /* the session's rows are in, its COMMIT not sent */
    CommittedNotAcknowledged /* the server committed it, the history not told */
};

/* Calls `hook` at each stage of every send from now on; null turns it off. */
void class_test_hook(void (*hook)(ClassStage));

} // namespace tc

#endif
