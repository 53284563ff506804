# Settings of the build. Tests build their own clients with other values through the
# same variables (see quorvane_add_client in src/CMakeLists.txt).
set(QUORVANE_PRODUCTION_ORIGIN "https://app.quorvane.com/" CACHE STRING "Origin the web application is loaded from")
set(QUORVANE_STAGING_ORIGIN "https://staging.app.quorvane.com/" CACHE STRING "Staging origin allowed to use the bridge")
set(QUORVANE_UPDATE_ENDPOINT "https://quorvane-updates.storage.example-cloud.net/desktop/latest.json"
    CACHE STRING "Update manifest address")
set(QUORVANE_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0Q5MzNBQzI4Q0M5RUFBRQpSV1N1NnNtTXdqcVR6WHpQMnZya1l4S1ZuWkVUTHE5YnV4WGprbVpmdit2a1lxbjVUaXZ6VGY0awo="
    CACHE STRING "Base64 of the minisign public-key file that update packages are verified with")
