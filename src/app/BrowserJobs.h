#pragma once

class BrowserJobIntake;
class SingleInstance;

// The jobs the browser host hands over go into the batch, read again here: what is not a
// save message of the documented shape is dropped.
void ConnectBrowserJobs(SingleInstance &instance, BrowserJobIntake &intake);
